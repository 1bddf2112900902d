#pragma once
// The empirical model expansions: one-dimensional basis sequences (powers,
// Chebyshev polynomials, Fourier terms) of normalised inputs, the five-input
// tensor-product evaluator and the six-input term-list evaluator.
//
// The evaluators never fail: inputs outside [lo, hi] are clamped and counted,
// and the caller decides what a count means. They are re-entrant: all working
// storage is passed in by the caller, the models are only read.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "modeldata/model_tables.hpp"

namespace vprf {

// A model value and the number of clamps that produced it.
struct ModelValue {
  double value = 0.0;
  std::int32_t clampCount = 0;
};

// Fills values[0..n-1] (basis positions 1..n) with the basis sequence at x:
//   powers (kind not 2, 3):  mode 2 1, x², x⁴, …   mode 3 1, x, x³, …   else 1, x, x², …
//   Chebyshev (kind 2):      mode 2 T0, T2, T4, …  mode 3 T0, T1, T3, … else T0, T1, T2, …
//   Fourier (kind 3):        mode 2 1, cos kx …    mode 3 1, sin kx …   else 1, sin x, cos x, sin 2x, …
// Chebyshev and Fourier terms come from their recurrences (one sine/cosine
// pair for Fourier) and are selected in place, so positions up to 2n + 1 may
// be overwritten with intermediate values. A mode of 1 or less keeps all terms
// for every kind; a mode of 4 or more selects like mode 2. n is limited to what
// the buffer holds ((size - 1) / 2 values), so a bad n never writes outside it.
void fillBasis(double x, std::int32_t n, std::int32_t kind, std::int32_t mode,
               std::span<double> values);

// Clamps x to [lo, hi] (below lo first, then above hi; equality is in range),
// adds one to clampCount per clamp and maps it linearly onto [a, b].
double normaliseInput(double x, const ExpansionAxis& axis, std::int32_t& clampCount);

// Working storage of evaluateTensorModel: one basis buffer per axis.
struct TensorScratch {
  std::array<std::array<double, 25>, 5> basis{};
};

// Full tensor product of five bases; no output clamp or transform. Axis counts
// above the coefficient capacity are limited to it.
ModelValue evaluateTensorModel(const TensorModel& model, const std::array<double, 5>& x,
                               TensorScratch& scratch);

// Working storage of evaluateTermModel: one basis buffer per input axis (the
// last slot stays 0 and stands for any index outside the buffer) and the
// term products.
struct TermScratch {
  static constexpr std::size_t basisSize = 1024;
  TermScratch();
  std::array<std::array<double, basisSize + 1>, 6> basis{};
  std::vector<double> products;  // TermModel::maxTerms values
};

// Sum over the terms t of C(t) · b1(I1)·(b2(I2)·(b3(I3)·(b4(I4)·(b5(I5)·b6(I6))))),
// then the output clamp of row 7 (penalty 10 below a7, 20 above b7; counted
// when its mode is positive, silent when negative, none when 0) and the output
// transform (row 7 kind 0 linear, negative logarithmic, positive k logistic).
// A term index outside the basis buffer reads 0.
ModelValue evaluateTermModel(const TermModel& model, const std::array<double, 6>& x,
                             TermScratch& scratch);

// A term model evaluated many times with inputs 1, 2, 3, 5 and 6 held fixed
// and only input 4 changing (the density input of the plasmasphere ratio
// during a scale-height search). prepare() computes the fixed bases once,
// gathers b1(I1), b2(I2), b3(I3) per term and forms b5(I5)·b6(I6) per term;
// evaluate() then needs only the basis of input 4. Each product keeps the
// bracketing of evaluateTermModel, so results are identical bit for bit.
// A model value estimated, within `error` of what evaluate() gives, and the
// clamp count evaluate() gives (exact).
struct BoundedModelValue {
  double value = 0.0;
  double error = 0.0;
  std::int32_t clampCount = 0;
};

class TermSweep {
 public:
  TermSweep();
  void prepare(const TermModel& model, double x1, double x2, double x3, double x5, double x6);
  ModelValue evaluate(const TermModel& model, double x4);
  // The same value from the terms' products summed per basis function of
  // input 4 (formed by prepare()), with a bound on the distance to
  // evaluate()'s: a handful of operations instead of a chain over all terms.
  // Returns false when it cannot settle the output clamp or bound the
  // output transform (the caller then uses evaluate()).
  bool estimate(const TermModel& model, double x4, BoundedModelValue& result);

 private:
  std::int32_t termCount_ = 0;
  std::int32_t fixedClamps_ = 0;
  std::array<std::array<double, TermScratch::basisSize + 1>, 6> basis_{};
  std::vector<double> fixed1_, fixed2_, fixed3_, fixed56_;
  std::vector<std::int32_t> slot4_;  // 0-based position in the basis of input 4
  // Per basis function of input 4: the sum of the other factors of its terms
  // and the sum of their magnitudes; usable when all are finite.
  std::int32_t slots4_ = 0;
  std::vector<double> slotSum_, slotMagnitude_;
  bool slotSumsFinite_ = false;
  double logRatio_ = 0.0;  // ln(hi/lo) of a logarithmic output transform
};

}  // namespace vprf
