#pragma once
// A quick estimate of a trial's content (the height integral of the two
// Chapman layers over the fit's height grid) with a rigorous bound on how far
// it can lie from the content the exact trial computes.
//
// The search over Hs only compares misfits with each other, with zero and
// with the convergence threshold, so most trials need no exact content: the
// estimate settles the comparison whenever the bound keeps it clear of the
// other side. The estimate works on eight heights at once in single
// precision; how the bound follows from the steps it takes is derived in
// docs/fast-trials.md. In short, per height with reduced height z and inner
// exponential E = exp(-z), the estimated shape s differs from the exact one
// by at most s (5u + 3.5u (1 + |z|)(1 + E)) below the peak and s (16u +
// 4.2u z) at and above it (u = 2^-24); the single-precision sums add 22.1u of
// their value; heights far out on either flank, where the shape is
// negligible, are left out and covered by a fixed term.
#include <array>
#include <cstddef>

#include "model/profile_model.hpp"

namespace vprf {

// Working storage of one layer's estimate: per height, a partial result and
// its bound factor.
struct ContentWork {
  alignas(32) std::array<float, kHeightGridSize> partial{};
  alignas(32) std::array<float, kHeightGridSize> factor{};
};

// What stays fixed over the trials of one fit (the F2 layer's height offsets
// from the peak in single precision, where the bottomside ends) and the
// working storage of its estimates; one per fit in progress.
struct ContentLayout {
  alignas(32) std::array<float, kHeightGridSize> peakOffset{};
  std::size_t heightsBelowPeak = 0;
  double hmF2 = 0.0, nmF2 = 0.0;
  ContentWork work;
  // The F2 layer's weighted shape and bound sums of the last few pairs of
  // half widths: a search asks for the same pair again and again (a run's
  // enclosure takes the half widths of its end trials, which are estimated
  // on their own too), and the sums depend on nothing else but the layout.
  struct PeakSums {
    double halfBottom = 0.0, halfTop = 0.0;
    double shape = 0.0, bound = 0.0;
  };
  std::array<PeakSums, 8> recentPeaks{};
  std::size_t recentCount = 0, recentNext = 0;
};
void prepareContentLayout(ContentLayout& layout, double hmF2, std::size_t heightsBelowPeak, double nmF2);

// One trial's content estimate in km cm^-3 (the trapezoid sum of the density
// over the height grid, as the exact trial sums it) and the bound on
// |estimate - exact trial's content|.
struct ContentEstimate {
  double content = 0.0;
  double error = 0.0;
};

// Estimates the content of the trial with the F2 layer's half scale heights
// below and above the peak, the upper layer's peak tH, half scale height and
// peak density nT, using the layout's working storage. Returns false, leaving
// `estimate` alone, when a value lies outside the range the bound covers
// (half scale heights outside 2^-10..2^40 km, |tH| above 2^40 km, anything not
// finite); the trial must then be evaluated exactly. Only when
// contentEstimateActive().
bool estimateContent(ContentLayout& layout, double halfBottom, double halfTop, double tH,
                     double halfUpper, double nT, ContentEstimate& estimate);

// The same estimate for an upper layer whose peak lies anywhere in [tLow,
// tHigh]: at each height the shape of the largest (largest = true) or
// smallest value that a peak in that span and a half width of at most (at
// least) halfUpper give there, within the same bound. With the F2 layer's
// half widths and nT also at their largest (smallest), a bound from above
// (below) of the content of every such trial.
bool estimateContentBound(ContentLayout& layout, double halfBottom, double halfTop, double tLow, double tHigh,
                          double halfUpper, double nT, bool largest, ContentEstimate& estimate);

// True when the processor has AVX2 and FMA and a start-up check found the
// single-precision exponential and a set of content estimates within their
// bounds; false means every trial is evaluated exactly.
bool contentEstimateActive();

}  // namespace vprf
