/*
 * Checks the expansion evaluators against hand-computed values and against each other. Basis
 * filling is checked for each kind and selection mode, and input normalisation for its clamping
 * and count. The five-axis tensor model is checked for its coefficient-weighted sum of products,
 * and the six-input term model for its output transform, clamping and combined clamp count.
 * TermSweep is then held to the plain term evaluator. Once prepare has fixed every input but the
 * fourth, its exact evaluation must match bit for bit, and its bounded estimate must stay within
 * the error it reports.
 */
#include "model/expansions.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vprf {
namespace {

// Basis kinds as fillBasis and ExpansionAxis take them; the cases below pass these values as each
// axis's kind.
constexpr int kPowers = 0, kChebyshev = 2, kFourier = 3;

struct BasisCase {
  const char* name;
  int kind, mode, n;
  double x;
  std::vector<double> expected;
  double tolerance;
};

class BasisTest : public ::testing::TestWithParam<BasisCase> {};

TEST_P(BasisTest, FillsSelectedSequence) {
  const BasisCase& c = GetParam();
  // Twenty-five slots; no case fills more than five, and the zeros after them are not checked.
  std::array<double, 25> values{};
  fillBasis(c.x, c.n, c.kind, c.mode, values);
  ASSERT_EQ(static_cast<int>(c.expected.size()), c.n);
  for (int k = 0; k < c.n; ++k) EXPECT_NEAR(values[k], c.expected[k], c.tolerance) << "position " << k + 1;
}

// Expected Fourier values at x = 0.3 are the sines and cosines of one, two and three times x,
// computed with the same library calls, so a 1e-15 tolerance suffices.
const double s3 = std::sin(0.3), s6 = std::sin(0.6), s9 = std::sin(0.9);
const double c3 = std::cos(0.3), c6 = std::cos(0.6), c9 = std::cos(0.9);

// Worked at x = 2, powers mode 2 gives x^0, x^2, x^4 = 1, 4, 16, and mode 3 gives 1 followed by
// the odd powers 2, 8, 32. Chebyshev at x = 0.5 runs T0..T4 = 1, 0.5, -0.5, -1, -0.5, and both the
// even and odd selections keep the leading 1. For Chebyshev, mode 0 acts as mode 1 and mode 4 as
// mode 2.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BasisTest,
    ::testing::Values(
        BasisCase{"PowersAll", kPowers, 1, 4, 2.0, {1, 2, 4, 8}, 0.0},
        BasisCase{"PowersEven", kPowers, 2, 3, 2.0, {1, 4, 16}, 0.0},
        BasisCase{"PowersOdd", kPowers, 3, 4, 2.0, {1, 2, 8, 32}, 0.0},
        BasisCase{"PowersSingle", kPowers, 2, 1, 2.0, {1}, 0.0},
        BasisCase{"ChebyshevAll", kChebyshev, 1, 5, 0.5, {1, 0.5, -0.5, -1, -0.5}, 0.0},
        BasisCase{"ChebyshevEven", kChebyshev, 2, 3, 0.5, {1, -0.5, -0.5}, 0.0},
        BasisCase{"ChebyshevOdd", kChebyshev, 3, 3, 0.5, {1, 0.5, -1}, 0.0},
        BasisCase{"ChebyshevModeZeroKeepsAll", kChebyshev, 0, 3, 0.5, {1, 0.5, -0.5}, 0.0},
        BasisCase{"ChebyshevModeFourIsEven", kChebyshev, 4, 3, 0.5, {1, -0.5, -0.5}, 0.0},
        BasisCase{"FourierQuarterTurn", kFourier, 1, 4, std::numbers::pi / 2, {1, 1, 0, 0}, 1e-15},
        BasisCase{"FourierAll", kFourier, 1, 5, 0.3, {1, s3, c3, s6, c6}, 1e-15},
        BasisCase{"FourierCosines", kFourier, 2, 4, 0.3, {1, c3, c6, c9}, 1e-15},
        BasisCase{"FourierSines", kFourier, 3, 4, 0.3, {1, s3, s6, s9}, 1e-15},
        BasisCase{"FourierSingle", kFourier, 1, 1, 0.3, {1}, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A count of 100 against a span of 25 must write only inside the span: the five slots past it keep
// -7, and the first slot still holds the constant 1.
TEST(BasisTest, CountBeyondBufferStaysInside) {
  std::array<double, 30> storage{};
  storage.fill(-7.0);
  fillBasis(0.5, 100, kFourier, 2, std::span<double>(storage.data(), 25));
  for (std::size_t k = 25; k < storage.size(); ++k) EXPECT_EQ(storage[k], -7.0);
  EXPECT_EQ(storage[0], 1.0);
}

// Braces run lo, hi, a, b, kind, mode, n. With powers and [lo, hi] = [0, 1] mapped onto [0, 1], an
// input x gives basis values x^(i-1).
ExpansionAxis axis(double lo, double hi, int n = 1, int kind = kPowers, int mode = 1) {
  return {lo, hi, 0.0, 1.0, kind, mode, n};
}

// [10, 20] maps linearly onto [-1, 1], so 15 gives 0. The ends map exactly and are not counted,
// while 9 and 25 clamp to -1 and 1 and each add one to the count.
TEST(NormaliseTest, ClampsStrictlyAndCounts) {
  const ExpansionAxis a{10.0, 20.0, -1.0, 1.0, 0, 1, 1};
  struct Case {
    double x, u;
    int count;
  };
  for (const Case& c : {Case{10.0, -1.0, 0}, Case{20.0, 1.0, 0}, Case{15.0, 0.0, 0},
                        Case{9.0, -1.0, 1}, Case{25.0, 1.0, 1}}) {
    int count = 0;
    EXPECT_EQ(normaliseInput(c.x, a, count), c.u) << c.x;
    EXPECT_EQ(count, c.count) << c.x;
  }
}

// Each axis holds one basis function over [0, 1], so the value is the coefficient at the 1-based
// index (1,1,1,1,1) whatever the inputs.
TensorModel constantTensor(double c) {
  TensorModel m;
  for (auto& a : m.axes) a = axis(0.0, 1.0);
  m.coefficients[TensorModel::coefficientIndex(1, 1, 1, 1, 1)] = c;
  return m;
}

TEST(TensorModelTest, SingleTermIsTheFirstCoefficient) {
  TensorModel m = constantTensor(42.5);
  m.coefficients[TensorModel::coefficientIndex(2, 1, 1, 1, 1)] = 99.0;  // beyond n: unused
  TensorScratch scratch;
  const ModelValue r = evaluateTensorModel(m, {0.5, 0.5, 0.5, 0.5, 0.5}, scratch);
  EXPECT_EQ(r.value, 42.5);
  EXPECT_EQ(r.clampCount, 0);
}

TEST(TensorModelTest, CountsEveryClampedInput) {
  const TensorModel m = constantTensor(1.0);
  TensorScratch scratch;
  // Inputs on the axis ends 0 and 1 count as inside; only values strictly outside, like -0.1 or 2,
  // are counted.
  EXPECT_EQ(evaluateTensorModel(m, {0.0, 1.0, 0.0, 1.0, 0.5}, scratch).clampCount, 0);
  EXPECT_EQ(evaluateTensorModel(m, {-0.1, 0.5, 0.5, 0.5, 0.5}, scratch).clampCount, 1);
  EXPECT_EQ(evaluateTensorModel(m, {-1.0, 2.0, -1.0, 2.0, 3.0}, scratch).clampCount, 5);
}

TEST(TensorModelTest, SumsTheTensorProduct) {
  // n = 2, 3, 1, 1, 2 with powers of u = x: value = sum C(i1,i2,1,1,i5) x1^(i1-1) x2^(i2-1) x5^(i5-1).
  TensorModel m = constantTensor(0.0);
  m.axes[0].n = 2;
  m.axes[1].n = 3;
  m.axes[4].n = 2;
  double expected = 0.0;
  const double x1 = 0.5, x2 = 0.25, x5 = 0.75;
  for (int i5 = 1; i5 <= 2; ++i5)
    for (int i2 = 1; i2 <= 3; ++i2)
      for (int i1 = 1; i1 <= 2; ++i1) {
        // Each index triple gets a distinct coefficient, so any mix-up in coefficientIndex's
        // ordering changes the sum.
        const double c = i1 + 10 * i2 + 100 * i5;
        m.coefficients[TensorModel::coefficientIndex(i1, i2, 1, 1, i5)] = c;
        expected += c * std::pow(x1, i1 - 1) * std::pow(x2, i2 - 1) * std::pow(x5, i5 - 1);
      }
  TensorScratch scratch;
  EXPECT_DOUBLE_EQ(evaluateTensorModel(m, {x1, x2, 0.5, 0.5, x5}, scratch).value, expected);
}

// A one-term model whose model-space value is the coefficient itself.
TermModel constantTerm(double v, ExpansionAxis out) {
  // Six one-function input rows over [-1, 1]; only row 6, the output row, shapes the result.
  TermModel m;
  for (int d = 0; d < 6; ++d) m.rows[d] = axis(-1.0, 1.0);
  m.rows[6] = out;
  m.termCount = 1;
  m.indices = {{1, 1, 1, 1, 1, 1}};
  m.coefficients = {v};
  return m;
}

struct OutputCase {
  const char* name;
  double v;
  ExpansionAxis out;  // lo, hi, a, b, kind (transform), mode (clamp)
  double value;
  int clampCount;
};

class TermOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(TermOutputTest, ClampsAndTransforms) {
  const OutputCase& c = GetParam();
  TermScratch scratch;
  const ModelValue r = evaluateTermModel(constantTerm(c.v, c.out), {0, 0, 0, 0, 0, 0}, scratch);
  EXPECT_NEAR(r.value, c.value, 1e-12 * std::abs(c.value));
  EXPECT_EQ(r.clampCount, c.clampCount);
}

// Linear output maps a..b onto lo..hi, so 0.25 gives 2 + 0.25 * 4 = 3, and mode 0 lets 2
// extrapolate to 10. Mode 1 clamps to lo or hi and adds 10 below or 20 above to the count; mode -1
// clamps without counting. Kind -1 interpolates logarithmically, so 0.5 between 1 and 100 gives
// 10. Kind 2 sends a, b and their midpoint to 1, 5 and 3.
INSTANTIATE_TEST_SUITE_P(
    Outputs, TermOutputTest,
    ::testing::Values(
        OutputCase{"Linear", 0.25, {2.0, 6.0, 0.0, 1.0, 0, 1, 0}, 3.0, 0},
        OutputCase{"LinearUnclampedExtrapolates", 2.0, {2.0, 6.0, 0.0, 1.0, 0, 0, 0}, 10.0, 0},
        OutputCase{"BelowCounted", -0.5, {2.0, 6.0, 0.0, 1.0, 0, 1, 0}, 2.0, 10},
        OutputCase{"AboveCounted", 1.5, {2.0, 6.0, 0.0, 1.0, 0, 1, 0}, 6.0, 20},
        OutputCase{"AboveSilent", 1.5, {2.0, 6.0, 0.0, 1.0, 0, -1, 0}, 6.0, 0},
        OutputCase{"BelowSilent", -0.5, {2.0, 6.0, 0.0, 1.0, 0, -1, 0}, 2.0, 0},
        OutputCase{"Logarithmic", 0.5, {1.0, 100.0, 0.0, 1.0, -1, 0, 0}, 10.0, 0},
        OutputCase{"LogisticLow", -2.0, {1.0, 5.0, -2.0, 2.0, 2, 1, 0}, 1.0, 0},
        OutputCase{"LogisticHigh", 2.0, {1.0, 5.0, -2.0, 2.0, 2, 1, 0}, 5.0, 0},
        OutputCase{"LogisticMiddle", 0.0, {1.0, 5.0, -2.0, 2.0, 2, 1, 0}, 3.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TermModelTest, CountsClampedInputsAndOutputTogether) {
  const TermModel m = constantTerm(1.5, {2.0, 6.0, 0.0, 1.0, 0, 1, 0});
  TermScratch scratch;
  // Inputs -1 and 1 sit on their rows' ends and are not counted. The inputs -2, 2 and 5 add three,
  // and the output 1.5 above b = 1 adds 20, giving 23.
  EXPECT_EQ(evaluateTermModel(m, {-1, 1, -2, 2, 0, 5}, scratch).clampCount, 23);
}

TEST(TermModelTest, SumsProductsOfSelectedBasisValues) {
  TermModel m = constantTerm(0.0, {0.0, 1.0, 0.0, 1.0, 0, 0, 0});
  for (int d = 0; d < 6; ++d) m.rows[d] = axis(0.0, 1.0, 3);
  // x^2 on input 1 times x on input 4, plus 3 times the constant; a term with
  // an index beyond n = 3 reads 0.
  m.termCount = 3;
  // In the first term, index 3 on input 1 gives 0.5^2 = 0.25 and index 2 on input 4 gives 0.25,
  // times 2.0. The second term is the constant 3. The third asks for function 4 of a
  // three-function row, so its 1000 adds nothing.
  m.indices = {{3, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 4, 1, 1, 1, 1}};
  m.coefficients = {2.0, 3.0, 1000.0};
  TermScratch scratch;
  const ModelValue r = evaluateTermModel(m, {0.5, 0.5, 0.5, 0.25, 0.5, 0.5}, scratch);
  EXPECT_EQ(r.value, 2.0 * 0.25 * 0.25 + 3.0);
  EXPECT_EQ(r.clampCount, 0);
}

// Random models of every basis family and selection: the sweep with inputs
// 1, 2, 3, 5, 6 prepared once must reproduce the plain evaluator bit for bit.
TEST(TermSweepTest, MatchesPlainEvaluatorExactly) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> kindOf(0, 2), modeOf(1, 3);
  const int kinds[] = {kPowers, kChebyshev, kFourier};
  TermScratch plainScratch;
  TermSweep sweep;
  for (int model = 0; model < 12; ++model) {
    TermModel m;
    std::array<int, 6> n{};
    for (int d = 0; d < 6; ++d) {
      // Input 4, the swept one, gets up to 12 basis functions and the others up to 7. Row d spans
      // [-2 - d, 3 + d], so the random inputs and x4 from -4 to 9.65 fall both inside and outside.
      n[d] = 1 + static_cast<int>(rng() % (d == 3 ? 12 : 7));
      m.rows[d] = {-2.0 - d, 3.0 + d, -1.0, 1.0, kinds[kindOf(rng)], modeOf(rng), n[d]};
    }
    // The output row cycles through kinds 2, 0 and -1 and alternates counted (1) and silent (-1)
    // clamping.
    m.rows[6] = {1.0, 20.0, -3.0, 3.0, model % 3 == 0 ? 2 : (model % 3 == 1 ? 0 : -1), model % 2 ? 1 : -1, 40};
    m.termCount = 300 + 50 * model;
    for (int t = 0; t < m.termCount; ++t) {
      std::array<std::int32_t, 6> i{};
      for (int d = 0; d < 6; ++d) i[d] = 1 + static_cast<int>(rng() % static_cast<unsigned>(n[d]));
      m.indices.push_back(i);
      m.coefficients.push_back(uniform(rng) * 0.01);
    }
    const double x1 = 4.0 * uniform(rng), x2 = 4.0 * uniform(rng), x3 = 4.0 * uniform(rng);
    const double x5 = 0.0, x6 = 7.0 * uniform(rng);
    // prepare fixes inputs 1, 2, 3, 5 and 6 once. Each evaluate below varies only x4 and must
    // equal evaluateTermModel in every bit and in clamp count.
    sweep.prepare(m, x1, x2, x3, x5, x6);
    for (int k = 0; k < 40; ++k) {
      const double x4 = -4.0 + 0.35 * k;
      const ModelValue plain = evaluateTermModel(m, {x1, x2, x3, x4, x5, x6}, plainScratch);
      const ModelValue swept = sweep.evaluate(m, x4);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(swept.value), std::bit_cast<std::uint64_t>(plain.value))
          << "model " << model << " x4 " << x4;
      ASSERT_EQ(swept.clampCount, plain.clampCount);
    }
  }
}

// The estimate from per-basis-function sums against the exact evaluation:
// random models with every output transform and clamp mode, inputs across
// and beyond the axis, and output limits set exactly on the model's value
// (where only an open answer or the exact clamp count is acceptable). Where
// it answers, the clamp count is the exact one and the value lies within the
// bound; it answers for nearly all inputs.
TEST(TermSweepTest, EstimateStaysWithinItsBound) {
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int kinds[] = {kPowers, kChebyshev, kFourier};
  TermSweep sweep;
  int answered = 0, asked = 0;
  for (int model = 0; model < 36; ++model) {
    TermModel m;
    std::array<int, 6> n{};
    for (int d = 0; d < 6; ++d) {
      n[d] = 1 + static_cast<int>(rng() % (d == 3 ? 12 : 7));
      m.rows[d] = {-2.0 - d, 3.0 + d, -1.0, 1.0, kinds[rng() % 3], 1 + static_cast<int>(rng() % 3), n[d]};
    }
    const int transform = model % 3 == 0 ? 2 : (model % 3 == 1 ? 0 : -1);
    const int clampMode = (model / 3) % 3 - 1;  // silent, none, counted
    m.termCount = 300;
    for (int t = 0; t < m.termCount; ++t) {
      std::array<std::int32_t, 6> i{};
      for (int d = 0; d < 6; ++d) i[d] = 1 + static_cast<int>(rng() % static_cast<unsigned>(n[d]));
      m.indices.push_back(i);
      // Models from 18 on use coefficients thirty times larger, widening the model-space values.
      m.coefficients.push_back(uniform(rng) * (model < 18 ? 0.01 : 0.3));
    }
    const double x1 = 4.0 * uniform(rng), x2 = 4.0 * uniform(rng), x3 = 4.0 * uniform(rng), x6 = 7.0 * uniform(rng);
    sweep.prepare(m, x1, x2, x3, 0.0, x6);
    // The model-space value at one input, to put an output limit on.
    m.rows[6] = {0.0, 1.0, 0.0, 1.0, 0, 0, 40};
    const double onLimit = sweep.evaluate(m, 0.7).value;
    for (int variant = 0; variant < 3; ++variant) {
      // Variant 0 keeps the limits at -3 and 3; variant 1 puts the lower limit, and variant 2 the
      // upper limit, exactly on onLimit.
      const double a = variant == 1 ? onLimit : -3.0, b = variant == 2 ? onLimit : 3.0;
      m.rows[6] = {1.0, 20.0, a, b, transform, clampMode, 40};
      for (int k = 0; k <= 40; ++k) {
        // x4 runs from -9 to 8.55 in steps of 0.45, and the last step returns to 0.7, where the
        // value sits on the limit.
        const double x4 = k == 40 ? 0.7 : -9.0 + 0.45 * k;
        // sweep.evaluate serves as the exact value, since the test above holds it to the plain
        // evaluator.
        const ModelValue exact = sweep.evaluate(m, x4);
        BoundedModelValue estimate;
        ++asked;
        // A false return declines to estimate; such inputs count as asked, not answered.
        if (!sweep.estimate(m, x4, estimate)) continue;
        ++answered;
        ASSERT_EQ(estimate.clampCount, exact.clampCount) << "model " << model << " x4 " << x4;
        ASSERT_LE(std::abs(estimate.value - exact.value), estimate.error)
            << "model " << model << " variant " << variant << " x4 " << x4 << " value " << exact.value;
      }
    }
  }
  // At least nine in ten of the 36 * 3 * 41 inputs must get an estimate.
  EXPECT_GT(answered, asked * 9 / 10);
}

}  // namespace
}  // namespace vprf
