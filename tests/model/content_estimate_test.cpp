// The content estimate against the exact trial's content: over many random
// trials spanning and exceeding the fit's range, the difference never exceeds
// the estimate's bound. The worst ratio of difference to bound is printed.
#include "model/content_estimate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "model/chapman_shapes.hpp"
#include "model/profile_model.hpp"

namespace vprf {
namespace {

// The exact trial's content (km cm^-3), summed as the fit sums it.
double exactContent(double hmF2, std::size_t below, double nmF2, double halfBottom, double halfTop,
                    double tH, double halfUpper, double nT) {
  static const auto weights = trapezoidWeights();
  const auto& h = heightGrid();
  std::array<double, 2 * kHeightGridSize> shape{};
  chapmanShapes(h.data(), kHeightGridSize, hmF2, below, halfBottom, halfTop, shape.data());
  chapmanShapes(h.data(), kHeightGridSize, tH, 0, halfUpper, halfUpper, shape.data() + kHeightGridSize);
  double content = 0.0;
  for (int i = 0; i < kHeightGridSize; ++i) {
    const double n = nmF2 * shape[i] + nT * shape[kHeightGridSize + i];
    content += weights[i] * n / 2.0;
  }
  return content;
}

std::size_t heightsBelow(double hmF2) {
  const auto& h = heightGrid();
  return static_cast<std::size_t>(std::lower_bound(h.begin(), h.end(), hmF2) - h.begin());
}

double logUniform(std::mt19937_64& rng, double low, double high) {
  return std::exp(std::uniform_real_distribution<double>(std::log(low), std::log(high))(rng));
}

TEST(ContentEstimate, StaysWithinItsBoundOverTheWholeInputRange) {
  if (!contentEstimateActive()) GTEST_SKIP() << "no content estimate on this processor";
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto& grid = heightGrid();
  ContentLayout layout;
  double worst = 0.0;
  int estimated = 0;
  for (int trial = 0; trial < 60000; ++trial) {
    // Peak: the limits, heights of the grid (a reduced height of exactly 0),
    // anywhere between.
    const int peakKind = trial % 4;
    const double hmF2 = peakKind == 0   ? (trial % 8 == 0 ? 77.0 : 990.0)
                        : peakKind == 1 ? grid[1 + rng() % 120]
                                        : 77.0 + 913.0 * unit(rng);
    const double foF2 = trial % 16 == 0 ? (trial % 32 == 0 ? 1.0 : 16.0) : 1.0 + 15.0 * unit(rng);
    const double nmF2 = 12400.0 * (foF2 * foF2);
    // Scale heights from just above the smallest trial to far beyond any
    // fit, ratios of the configuration and the models over wide ranges.
    const double hs = trial % 50 == 0 ? 4.0 + 1e-9 : logUniform(rng, 4.0, 5e4);
    const double bottomside = trial % 10 == 0 ? logUniform(rng, 0.01, 100.0) : logUniform(rng, 0.5, 5.0);
    const double ratio = 0.05 + 0.45 * unit(rng);
    const double transitionRatio = logUniform(rng, 0.1, 10.0);
    const double plasmaRatio = logUniform(rng, 0.05, 200.0);
    double tH = std::max(transitionRatio * hmF2, hs / ratio);
    if (trial % 7 == 0) tH = grid[rng() % kHeightGridSize];  // the upper peak on a height
    const double nT = nmF2 * chapmanShapeAt(tH - hmF2, 0.5 * hs);
    const double halfBottom = 0.5 * (bottomside * hs), halfTop = 0.5 * hs, halfUpper = 0.5 * (plasmaRatio * hs);

    const std::size_t below = heightsBelow(hmF2);
    prepareContentLayout(layout, hmF2, below, nmF2);
    ContentEstimate estimate;
    if (!estimateContent(layout, halfBottom, halfTop, tH, halfUpper, nT, estimate)) continue;
    ++estimated;
    const double exact = exactContent(hmF2, below, nmF2, halfBottom, halfTop, tH, halfUpper, nT);
    const double difference = std::abs(estimate.content - exact);
    ASSERT_LE(difference, estimate.error)
        << "hmF2 " << hmF2 << " foF2 " << foF2 << " hs " << hs << " halves " << halfBottom << " " << halfTop
        << " " << halfUpper << " tH " << tH << " nT " << nT << " exact " << exact;
    if (estimate.error > 0.0) worst = std::max(worst, difference / estimate.error);
  }
  EXPECT_GT(estimated, 55000);
  std::printf("content estimate: worst |estimate - exact| / bound = %.3g over %d trials\n", worst, estimated);
}

// The bounds over a run of trials: with the F2 layer's half widths, the
// upper layer's half width and nT at the run's smallest (largest) values and
// its peak anywhere in the run's span of tH, the lower (upper) estimate less
// (plus) its error lies below (above) the exact content of every trial
// inside; spans that hold grid heights between their ends and spans of a
// single tH included.
TEST(ContentEstimate, BoundsOverASpanHoldEveryTrialInside) {
  if (!contentEstimateActive()) GTEST_SKIP() << "no content estimate on this processor";
  std::mt19937_64 rng(36);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto& grid = heightGrid();
  ContentLayout layout;
  int checked = 0;
  for (int run = 0; run < 3000; ++run) {
    const double hmF2 = run % 5 == 0 ? grid[1 + rng() % 120] : 77.0 + 913.0 * unit(rng);
    const double nmF2 = 12400.0 * std::pow(1.0 + 15.0 * unit(rng), 2);
    const std::size_t below = heightsBelow(hmF2);
    prepareContentLayout(layout, hmF2, below, nmF2);
    const double hsLow = logUniform(rng, 4.0, 2000.0), hsHigh = hsLow * (1.0 + (run % 3 == 0 ? 0.0 : 0.3 * unit(rng)));
    const double bottomside = logUniform(rng, 0.2, 8.0);
    double tLow = run % 7 == 0 ? grid[rng() % kHeightGridSize] : logUniform(rng, 100.0, 30000.0);
    double tHigh = run % 4 == 0 ? tLow : tLow + (run % 4 == 1 ? 0.5 : 60.0) * unit(rng);
    const double upperLow = 0.5 * logUniform(rng, 5.0, 5000.0), upperHigh = upperLow * (1.0 + 0.2 * unit(rng));
    const double nTLow = nmF2 * logUniform(rng, 1e-6, 1.0), nTHigh = nTLow * (1.0 + 0.2 * unit(rng));
    ContentEstimate lower, upper;
    if (!estimateContentBound(layout, 0.5 * (bottomside * hsLow), 0.5 * hsLow, tLow, tHigh, upperLow, nTLow, false,
                              lower) ||
        !estimateContentBound(layout, 0.5 * (bottomside * hsHigh), 0.5 * hsHigh, tLow, tHigh, upperHigh, nTHigh, true,
                              upper)) {
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      // The ends of each span and points between.
      auto inside = [&](double a, double b) { return k < 2 ? (k == 0 ? a : b) : a + (b - a) * unit(rng); };
      const double hs = inside(hsLow, hsHigh), tH = inside(tLow, tHigh);
      const double exact = exactContent(hmF2, below, nmF2, 0.5 * (bottomside * hs), 0.5 * hs, tH,
                                        inside(upperLow, upperHigh), inside(nTLow, nTHigh));
      ASSERT_GE(exact, lower.content - lower.error) << "run " << run << " hmF2 " << hmF2 << " tH " << tLow << ".."
                                                    << tHigh << " hs " << hs;
      ASSERT_LE(exact, upper.content + upper.error) << "run " << run << " hmF2 " << hmF2 << " tH " << tLow << ".."
                                                    << tHigh << " hs " << hs;
      ++checked;
    }
  }
  EXPECT_GT(checked, 20000);
}

// Near the edges of what the bound covers the estimate still holds; beyond
// them it declines and the trial is evaluated exactly.
TEST(ContentEstimate, DeclinesValuesOutsideTheBoundsRange) {
  if (!contentEstimateActive()) GTEST_SKIP() << "no content estimate on this processor";
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ContentLayout layout;
  prepareContentLayout(layout, 300.0, heightsBelow(300.0), 12400.0 * 64.0);
  struct Case {
    double halfBottom, halfTop, tH, halfUpper, nT;
    bool estimated;
  };
  const Case cases[] = {
      {0x1p-10, 0x1p-10, 660.0, 0x1p-10, 1e3, true},  // smallest halves
      {0x1p40, 0x1p40, 0x1p40, 0x1p40, 1e3, true},     // largest halves and peak
      {62.5, 25.0, -0x1p40, 75.0, 1e3, true},         // peak far below the grid
      {0x1p-11, 25.0, 660.0, 75.0, 1e3, false},
      {62.5, 0x1p41, 660.0, 75.0, 1e3, false},
      {62.5, 25.0, 660.0, -75.0, 1e3, false},
      {62.5, 25.0, 0x1p41, 75.0, 1e3, false},
      {62.5, 25.0, 660.0, 75.0, -1.0, false},
      {nan, 25.0, 660.0, 75.0, 1e3, false},
      {62.5, 25.0, nan, 75.0, 1e3, false},
      {62.5, 25.0, 660.0, inf, 1e3, false},
      {62.5, 25.0, 660.0, 75.0, inf, false},
  };
  for (const Case& c : cases) {
    ContentEstimate estimate{-1.0, -1.0};
    EXPECT_EQ(estimateContent(layout, c.halfBottom, c.halfTop, c.tH, c.halfUpper, c.nT, estimate), c.estimated)
        << c.halfBottom << " " << c.halfTop << " " << c.tH << " " << c.halfUpper << " " << c.nT;
    if (!c.estimated) continue;
    const double exact = exactContent(300.0, heightsBelow(300.0), layout.nmF2, c.halfBottom, c.halfTop, c.tH,
                                      c.halfUpper, c.nT);
    EXPECT_LE(std::abs(estimate.content - exact), estimate.error) << c.halfTop << " " << c.tH;
  }
}

}  // namespace
}  // namespace vprf
