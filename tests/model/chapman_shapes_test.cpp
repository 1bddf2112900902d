// The Chapman-shape sweep against the one-height formula, bit for bit: the
// height grid with peaks and scale heights over and beyond the fit's range,
// every split between the two scale heights, lengths that leave a remainder,
// and undefined values.
#include "model/chapman_shapes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "model/profile_model.hpp"

namespace vprf {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One sweep against chapmanShapeAt, with a guard value after the last shape.
void expectSweepMatches(const std::vector<double>& heights, double peak, std::size_t below,
                        double halfBelow, double halfAbove) {
  const std::size_t n = heights.size();
  std::vector<double> shape(n + 1, 12345.0);
  chapmanShapes(heights.data(), n, peak, below, halfBelow, halfAbove, shape.data());
  for (std::size_t k = 0; k < n; ++k) {
    const double expected = chapmanShapeAt(heights[k] - peak, k < below ? halfBelow : halfAbove);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(shape[k]), std::bit_cast<std::uint64_t>(expected))
        << "height " << heights[k] << " peak " << peak << " below " << below << " halves "
        << halfBelow << " " << halfAbove << " got " << shape[k] << " expected " << expected;
  }
  EXPECT_EQ(shape[n], 12345.0) << "written past the last height";
}

TEST(ChapmanShapes, MatchTheOneHeightFormulaOverTheFitsRange) {
  const std::vector<double> grid(heightGrid().begin(), heightGrid().end());
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> peak(77.0, 990.0), scale(4.0, 9000.0);
  std::uniform_int_distribution<std::size_t> below(0, grid.size());
  for (int sweep = 0; sweep < 20000; ++sweep) {
    const double hs = scale(rng);
    expectSweepMatches(grid, peak(rng), below(rng), 0.5 * (2.5 * hs), 0.5 * hs);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ChapmanShapes, EdgesAndUndefinedValues) {
  const std::vector<double> grid(heightGrid().begin(), heightGrid().end());
  struct Case {
    double peak, halfBelow, halfAbove;
  };
  const Case cases[] = {
      {300.0, 0.001, 0.001},    // exp(-z) overflows below the peak, shapes underflow above
      {300.0, 1e6, 1e6},        // nearly flat
      {20000.0, 2.0, 2.0},      // everything below the peak
      {-1e6, 50.0, 50.0},       // everything far above
      {300.0, -50.0, 50.0},     // a negative scale height
      {300.0, 0.0, 0.0},        // z infinite or undefined
      {kNaN, 50.0, 50.0},       {300.0, kNaN, kInf},     {kInf, 50.0, 50.0},
      {300.0, 7.5, 300.0 / 40.0},  // z exactly 40 at 600 km
  };
  for (const Case& c : cases) {
    for (std::size_t below : {std::size_t{0}, std::size_t{1}, std::size_t{83}, grid.size()})
      expectSweepMatches(grid, c.peak, below, c.halfBelow, c.halfAbove);
  }
  // Lengths that leave one to three heights after the last group of four.
  for (std::size_t n = 0; n <= 9; ++n) {
    const std::vector<double> heights(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(n));
    expectSweepMatches(heights, 100.0, n / 2, 20.0, 8.0);
  }
}

}  // namespace
}  // namespace vprf
