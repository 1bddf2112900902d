#pragma once
// The tables loaded from the six model data files at start; read-only after.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vprf {

// Description of one model input (or, in a term model, of the output).
struct ExpansionAxis {
  double lo = 0.0;   // physical range
  double hi = 0.0;
  double a = 0.0;    // normalised value at lo
  double b = 0.0;    // normalised value at hi
  std::int32_t kind = 0;  // 2 Chebyshev, 3 Fourier, otherwise powers
  std::int32_t mode = 0;  // 1 all terms, 2 even (cosines), 3 odd (sines)
  std::int32_t n = 0;     // basis values used, the constant 1 included
};

// Five-input full tensor product expansion.
struct TensorModel {
  static constexpr std::array<std::int32_t, 5> capacity{5, 5, 7, 3, 3};
  static constexpr std::size_t coefficientCount = 5 * 5 * 7 * 3 * 3;  // 1575
  std::array<ExpansionAxis, 5> axes{};
  // C(i1..i5), 1-based, i1 fastest: see coefficientIndex.
  std::array<double, coefficientCount> coefficients{};

  static constexpr std::size_t coefficientIndex(int i1, int i2, int i3, int i4, int i5) {
    return static_cast<std::size_t>(
        (i1 - 1) + 5 * ((i2 - 1) + 5 * ((i3 - 1) + 7 * ((i4 - 1) + 3 * (i5 - 1)))));
  }
};

// Three-input expansion; loaded and reported, evaluated by no stage.
struct ThreeInputModel {
  std::array<ExpansionAxis, 3> axes{};
  std::array<std::int32_t, 3> clampFlag{};
  std::array<double, 2> outputLimits{};  // lower, upper
  std::array<double, 8 * 8 * 8> coefficients{};  // C(i1,i2,i3) at (i1-1)+8(i2-1)+64(i3-1)
};

// Six-input expansion given as an explicit list of product terms.
struct TermModel {
  static constexpr std::int32_t maxTerms = 8192;
  static constexpr std::int32_t maxBasis = 511;  // n per axis: 2n+1 values fit 1024
  std::array<ExpansionAxis, 7> rows{};  // rows 0..5 inputs, row 6 the output
  std::int32_t termCount = 0;
  std::int32_t largestIndexSum = 0;
  // indices[t][d]: 1-based basis position on axis d of term t (t 0-based).
  std::vector<std::array<std::int32_t, 6>> indices;
  std::vector<double> coefficients;
};

// Regular longitude/latitude grid of magnetic latitude (at most 41 x 41).
struct MapGrid {
  static constexpr std::int32_t capacity = 41;
  std::int32_t nx = 0;
  std::int32_t ny = 0;
  double xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
  std::array<double, capacity * capacity> values{};  // G(i,j) at (i-1) + 41 (j-1)

  double& at(int i, int j) { return values[static_cast<std::size_t>((i - 1) + capacity * (j - 1))]; }
  double at(int i, int j) const { return values[static_cast<std::size_t>((i - 1) + capacity * (j - 1))]; }
};

// Daily activity index values in tenths: planes 1-8 the three-hour values
// (00-03 UT first), plane 9 the daily value. Any date of the years
// firstYear..lastYear has a slot; a date without a record reads 0.
class IndexTable {
 public:
  static constexpr std::int32_t firstYear = 1900;
  static constexpr std::int32_t lastYear = 2199;
  IndexTable();
  void clear();
  // False (nothing stored) for a year, month (1-12) or day (1-31) outside the table.
  bool store(std::int32_t year, std::int32_t month, std::int32_t day,
             const std::array<std::int32_t, 9>& planes);
  // 0 for any date or plane (1-9) outside the table.
  std::int32_t value(std::int32_t year, std::int32_t month, std::int32_t day,
                     std::int32_t plane) const;
  // True when a record of the date has been stored (its values are read,
  // not the 0 of a date the file does not give).
  bool holds(std::int32_t year, std::int32_t month, std::int32_t day) const;

 private:
  std::vector<std::int32_t> values_;
  std::vector<bool> stored_;  // per day
};

struct ModelTables {
  IndexTable indexTable;
  std::int32_t indexRecordCount = 0;
  TensorModel scaleHeightModel;
  TensorModel transitionModel;
  ThreeInputModel threeInputModel;
  MapGrid latitudeMap;
  TermModel plasmaModel;
};

}  // namespace vprf
