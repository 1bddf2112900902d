// The content estimate of a trial: both Chapman layers on eight heights at a
// time in single precision, the shapes' error bounds summed alongside. Every
// constant below is derived in docs/fast-trials.md; change none of them
// without redoing that derivation.
#include "model/content_estimate.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <vprf/fit.hpp>

#include "model/profile_model.hpp"

namespace vprf {

namespace {

constexpr float kUnit = 0x1p-24f;  // unit roundoff of single precision

// exp(x) for single-precision x: k = round(x / ln2), r = x - k ln2 in two
// steps (k · kLn2Upper is exact and so is its difference from x; the second
// step rounds once), the Taylor polynomial of degree 7 by Horner's rule with
// fused multiply-adds, times 2^k. Arguments are first limited to -87..88,
// where every result is a normal number; relative error below 3.4u on that
// range (the bound assumes 4u).
constexpr float kLowestArgument = -87.0f, kHighestArgument = 88.0f;
constexpr float kInvLn2 = 0x1.715476p+0f;
constexpr float kLn2Upper = 0.693359375f;          // 355/512
constexpr float kLn2Lower = -0x1.bd0106p-13f;      // ln2 - kLn2Upper, rounded
constexpr float kTaylor[8] = {1.0f,         1.0f,           0.5f,         1.0f / 6.0f,
                              1.0f / 24.0f, 1.0f / 120.0f,  1.0f / 720.0f, 1.0f / 5040.0f};

// The integer k is found by adding 1.5 · 2^23, which leaves round(x / ln2)
// in the low bits of the sum; shifted into the exponent field it gives 2^k.
constexpr float kRoundingShift = 0x1.8p23f;

__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
  x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(kLowestArgument)), _mm256_set1_ps(kHighestArgument));
  const __m256 shifted = _mm256_fmadd_ps(x, _mm256_set1_ps(kInvLn2), _mm256_set1_ps(kRoundingShift));
  const __m256 k = _mm256_sub_ps(shifted, _mm256_set1_ps(kRoundingShift));
  __m256 r = _mm256_fnmadd_ps(k, _mm256_set1_ps(kLn2Upper), x);
  r = _mm256_fnmadd_ps(k, _mm256_set1_ps(kLn2Lower), r);
  __m256 p = _mm256_set1_ps(kTaylor[7]);
  for (int j = 6; j >= 0; --j) p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kTaylor[j]));
  const __m256i exponent = _mm256_add_epi32(_mm256_slli_epi32(_mm256_castps_si256(shifted), 23),
                                            _mm256_set1_epi32(127 << 23));
  return _mm256_mul_ps(p, _mm256_castsi256_ps(exponent));
}

constexpr double kExpError = 4.0 * static_cast<double>(kUnit);  // what the bound assumes of exp8

// Bound constants: shape error <= s (kRelative + kPerReduced (1 + |z|)(1 + E)).
constexpr float kRelative = 5.0f * kUnit;
constexpr float kPerReduced = 3.5f * kUnit;
constexpr float kLargestFactor = 0x1p100f;  // keeps s · factor finite where s is tiny
constexpr double kSumError = 22.1 * static_cast<double>(kUnit);  // chains of at most 22 additions
constexpr double kBoundSlack = 1.001;
// Heights are left out of the sums where the shape is negligible: where the
// reduced height z >= 36 above the peak, and where z <= -4.1 below it. The
// cut heights use 36.5 and 4.2 so that rounding cannot move them inward.
constexpr double kCutAbove = 36.5, kCutBelow = 4.2;
// Above the cut the shape is at most exp((1 - z)/2), and the half weights
// times that sum to at most (3.5 half + 200 km) exp((1 - 36)/2) (the grid's
// spacing grows by at most 2.5 from one height to the next; the largest half
// weight is 200 km). Below the cut it is at most exp((1 + 4.1 - e^4.1)/2) <
// 2^-36 per height; with the heights whose shape falls below the
// exponential's range (under 2^-100) that is covered by 2^-35 times the
// whole grid's half weights.
constexpr double kTailAbove = 2.6e-8;  // >= exp(-17.5)
constexpr double kTailWeight = 200.0, kTailPerHalf = 3.5;
constexpr double kLeftOutPerWeight = 0x1p-35;

// Half of the trapezoid weights (whole or half km, exact in single
// precision), and their total.
struct HalfWeights {
  alignas(32) std::array<float, kHeightGridSize> value{};
  double total = 0.0;
  HalfWeights() {
    const auto w = trapezoidWeights();
    for (int i = 0; i < kHeightGridSize; ++i) {
      value[i] = static_cast<float>(w[i] / 2.0);
      total += w[i] / 2.0;
    }
  }
};
const HalfWeights& halfWeights() {
  static const HalfWeights weights;
  return weights;
}

// One layer's shape and bound sums, in double, from four accumulators.
struct LayerSums {
  double shape = 0.0, bound = 0.0;
};

__attribute__((target("avx2,fma"))) inline double sumLanes(__m256 a, __m256 b) {
  const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(a)),
                                                  _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1))),
                                    _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(b)),
                                                  _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1))));
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, sum);
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// Below the peak, the shape exp((1 - z - exp(-z))/2) of eight reduced heights
// in two steps. First: the outer argument and the bound factor.
__attribute__((target("avx2,fma"))) inline void outerArgument(__m256 z, float* argument, float* factor) {
  const __m256 inner = exp8(_mm256_xor_ps(z, _mm256_set1_ps(-0.0f)));
  const __m256 half = _mm256_set1_ps(0.5f);
  _mm256_store_ps(argument, _mm256_fnmadd_ps(half, _mm256_add_ps(z, inner), half));
  const __m256 absZ = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), z);
  const __m256 perInner = _mm256_fmadd_ps(absZ, _mm256_set1_ps(kPerReduced), _mm256_set1_ps(kPerReduced));
  const __m256 f = _mm256_fmadd_ps(perInner, inner, _mm256_add_ps(perInner, _mm256_set1_ps(kRelative)));
  _mm256_store_ps(factor, _mm256_min_ps(f, _mm256_set1_ps(kLargestFactor)));
}

// Second step below the peak: the shape, weighted into the sums with its
// bound.
__attribute__((target("avx2,fma"))) inline void addShapes(const float* argument, const float* factor,
                                                          __m256 weight, __m256& shapeSum, __m256& boundSum) {
  const __m256 shape = exp8(_mm256_load_ps(argument));
  shapeSum = _mm256_fmadd_ps(weight, shape, shapeSum);
  boundSum = _mm256_fmadd_ps(weight, _mm256_mul_ps(shape, _mm256_load_ps(factor)), boundSum);
}

// At and above the peak (z >= 0, so exp(-z) <= 1) one exponential does:
// with A = exp((1 - z)/2), exp(-z) = A^2/e and the shape is A exp(-y), y =
// A^2/(2e) in 0..1/2. exp(-y) is the Taylor polynomial of degree 6 about
// y = 1/4 (coefficients exp(-1/4) (-1)^j / j!). Bound: shape error <= s
// (16u + 4.2u z).
constexpr float kHalfInvE = 0x1.78b564p-3f;  // 1/(2e)
constexpr float kTaylorAboutQuarter[7] = {0x1.8ebefap-1f, -0x1.8ebefap-1f, 0x1.8ebefap-2f, -0x1.09d4a6p-3f,
                                          0x1.09d4a6p-5f, -0x1.a9543ep-8f, 0x1.1b8d7ep-10f};
constexpr float kRelativeAbove = 16.0f * kUnit;
constexpr float kPerReducedAbove = 4.2f * kUnit;

// First step at and above the peak: A and the bound factor.
__attribute__((target("avx2,fma"))) inline void halfExponential(__m256 z, float* a, float* factor) {
  const __m256 half = _mm256_set1_ps(0.5f);
  _mm256_store_ps(a, exp8(_mm256_fnmadd_ps(half, z, half)));
  _mm256_store_ps(factor, _mm256_fmadd_ps(z, _mm256_set1_ps(kPerReducedAbove), _mm256_set1_ps(kRelativeAbove)));
}

// Second step at and above the peak: the shape, weighted into the sums.
__attribute__((target("avx2,fma"))) inline void addShapesAbove(const float* halfExp, const float* factor,
                                                               __m256 weight, __m256& shapeSum,
                                                               __m256& boundSum) {
  const __m256 a = _mm256_load_ps(halfExp);
  const __m256 t = _mm256_fmadd_ps(_mm256_mul_ps(a, a), _mm256_set1_ps(kHalfInvE), _mm256_set1_ps(-0.25f));
  __m256 g = _mm256_set1_ps(kTaylorAboutQuarter[6]);
  for (int j = 5; j >= 0; --j) g = _mm256_fmadd_ps(g, t, _mm256_set1_ps(kTaylorAboutQuarter[j]));
  const __m256 shape = _mm256_mul_ps(a, g);
  shapeSum = _mm256_fmadd_ps(weight, shape, shapeSum);
  boundSum = _mm256_fmadd_ps(weight, _mm256_mul_ps(shape, _mm256_load_ps(factor)), boundSum);
}

// The blocks of eight heights [first, last) that hold every height with
// lowPeak - kCutBelow halfBelow < h < peak + kCutAbove halfAbove (lowPeak
// <= peak; the same peak but for an upper layer whose peak is only known to
// lie between them).
struct BlockRange {
  std::size_t first = 0, last = 0;
  std::size_t above = 0;  // blocks from here on lie at or above the peak
};
BlockRange blocksAround(double lowPeak, double peak, double halfBelow, double halfAbove) {
  const double low = lowPeak - kCutBelow * halfBelow, high = peak + kCutAbove * halfAbove;
  const std::size_t first = gridIndexAbove(low);
  const std::size_t last = gridIndexAtOrAbove(high);
  if (first >= last) return {};
  const std::size_t atPeak = gridIndexAtOrAbove(peak);
  BlockRange blocks{first / 8 * 8, std::min<std::size_t>((last + 7) / 8 * 8, kHeightGridSize), 0};
  blocks.above = std::clamp<std::size_t>((atPeak + 7) / 8 * 8, blocks.first, blocks.last);
  return blocks;
}

// The weighted shapes and bounds of the blocks; `reduced(k)` gives the
// reduced heights of block k..k+7. Two passes, so that within each the
// blocks are independent and their long chains of dependent operations
// overlap: the first leaves each block's outer argument (or A) and bound
// factor in `work`, the second finishes the shapes and adds them, two blocks
// at a time into two pairs of accumulators (no chain longer than 22
// additions).
template <class Reduced>
__attribute__((target("avx2,fma"))) inline LayerSums sweepBlocks(BlockRange blocks, const Reduced& reduced,
                                                                 ContentWork& work) {
  float* partial = work.partial.data();
  float* factor = work.factor.data();
  for (std::size_t k = blocks.first; k < blocks.above; k += 8) outerArgument(reduced(k), partial + k, factor + k);
  for (std::size_t k = blocks.above; k < blocks.last; k += 8) halfExponential(reduced(k), partial + k, factor + k);

  const float* weight = halfWeights().value.data();
  __m256 shape0 = _mm256_setzero_ps(), bound0 = _mm256_setzero_ps();
  __m256 shape1 = _mm256_setzero_ps(), bound1 = _mm256_setzero_ps();
  std::size_t k = blocks.first;
  for (; k + 16 <= blocks.above; k += 16) {
    addShapes(partial + k, factor + k, _mm256_load_ps(weight + k), shape0, bound0);
    addShapes(partial + k + 8, factor + k + 8, _mm256_load_ps(weight + k + 8), shape1, bound1);
  }
  if (k < blocks.above) {
    addShapes(partial + k, factor + k, _mm256_load_ps(weight + k), shape0, bound0);
    k += 8;
  }
  for (; k + 16 <= blocks.last; k += 16) {
    addShapesAbove(partial + k, factor + k, _mm256_load_ps(weight + k), shape1, bound1);
    addShapesAbove(partial + k + 8, factor + k + 8, _mm256_load_ps(weight + k + 8), shape0, bound0);
  }
  if (k < blocks.last) addShapesAbove(partial + k, factor + k, _mm256_load_ps(weight + k), shape1, bound1);
  return {sumLanes(shape0, shape1), sumLanes(bound0, bound1)};
}

// Reduced heights of the F2 layer: fixed offsets, the bottomside half below
// the peak.
struct PeakReduced {
  const float* offset;
  __m256 invBelow, invAbove;
  __m256i below;
  __attribute__((target("avx2,fma"))) __m256 operator()(std::size_t k) const {
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(k)),
                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 isBelow = _mm256_castsi256_ps(_mm256_cmpgt_epi32(below, index));
    return _mm256_mul_ps(_mm256_load_ps(offset + k), _mm256_blendv_ps(invAbove, invBelow, isBelow));
  }
};

__attribute__((target("avx2,fma"))) LayerSums peakLayerSums(ContentLayout& layout, double halfBottom,
                                                            double halfTop) {
  const PeakReduced reduced{layout.peakOffset.data(), _mm256_set1_ps(static_cast<float>(1.0 / halfBottom)),
                            _mm256_set1_ps(static_cast<float>(1.0 / halfTop)),
                            _mm256_set1_epi32(static_cast<std::int32_t>(layout.heightsBelowPeak))};
  return sweepBlocks(blocksAround(layout.hmF2, layout.hmF2, halfBottom, halfTop), reduced, layout.work);
}

// Reduced heights of the upper layer: offsets from its peak tH formed in
// double, then rounded; one half.
struct UpperReduced {
  const double* height;
  __m256d peak;
  __m256 inv;
  __attribute__((target("avx2,fma"))) __m256 operator()(std::size_t k) const {
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(height + k), peak));
    const __m128 high = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(height + k + 4), peak));
    return _mm256_mul_ps(_mm256_set_m128(high, low), inv);
  }
};

__attribute__((target("avx2,fma"))) LayerSums upperLayerSums(double tH, double halfUpper, ContentWork& work) {
  const UpperReduced reduced{heightGrid().data(), _mm256_set1_pd(tH),
                             _mm256_set1_ps(static_cast<float>(1.0 / halfUpper))};
  return sweepBlocks(blocksAround(tH, tH, halfUpper, halfUpper), reduced, work);
}

// Reduced heights of an upper layer whose peak lies anywhere in [low, high]
// (offsets o_low = h - low >= o_high = h - high, formed in double) and whose
// half width is at most (largest) or at least (smallest) the given one: per
// height the reduced height of the largest shape those allow (0 between the
// peaks, else the offset nearer the peaks), or of the smallest (the offset
// farther from them; between the peaks the difference of the two reduced
// heights, below both and at least as far from 0 as either, where the shape
// is smaller than at either since exp((1 - z - exp(-z))/2) is smaller at -a
// than at a).
struct UpperSpanReduced {
  const double* height;
  __m256d low, high;
  __m256 inv;
  bool largest;
  __attribute__((target("avx2,fma"))) __m256 operator()(std::size_t k) const {
    const __m256 fromLow = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(height + k + 4), low)),
                                           _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(height + k), low)));
    const __m256 fromHigh = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(height + k + 4), high)),
                                            _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_loadu_pd(height + k), high)));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 aboveBoth = _mm256_cmp_ps(fromHigh, zero, _CMP_GE_OQ);
    const __m256 belowBoth = _mm256_cmp_ps(fromLow, zero, _CMP_LE_OQ);
    const __m256 zLow = _mm256_mul_ps(fromLow, inv), zHigh = _mm256_mul_ps(fromHigh, inv);
    if (largest) {
      return _mm256_blendv_ps(_mm256_blendv_ps(zero, zLow, belowBoth), zHigh, aboveBoth);
    }
    const __m256 between = _mm256_sub_ps(zHigh, zLow);
    return _mm256_blendv_ps(_mm256_blendv_ps(between, zHigh, belowBoth), zLow, aboveBoth);
  }
};

__attribute__((target("avx2,fma"))) LayerSums upperSpanSums(double low, double high, double halfUpper, bool largest,
                                                            ContentWork& work) {
  const UpperSpanReduced reduced{heightGrid().data(), _mm256_set1_pd(low), _mm256_set1_pd(high),
                                 _mm256_set1_ps(static_cast<float>(1.0 / halfUpper)), largest};
  return sweepBlocks(blocksAround(low, high, halfUpper, halfUpper), reduced, work);
}

// peakLayerSums, taken from the layout's recent sums when the same half
// widths were summed since the layout was prepared (the same inputs, so the
// same bits).
LayerSums recentPeakLayerSums(ContentLayout& layout, double halfBottom, double halfTop) {
  for (std::size_t i = 0; i < layout.recentCount; ++i) {
    const ContentLayout::PeakSums& r = layout.recentPeaks[i];
    if (r.halfBottom == halfBottom && r.halfTop == halfTop) return {r.shape, r.bound};
  }
  const LayerSums sums = peakLayerSums(layout, halfBottom, halfTop);
  layout.recentPeaks[layout.recentNext] = {halfBottom, halfTop, sums.shape, sums.bound};
  layout.recentNext = (layout.recentNext + 1) % layout.recentPeaks.size();
  layout.recentCount = std::max(layout.recentCount, layout.recentNext == 0 ? layout.recentPeaks.size() : layout.recentNext);
  return sums;
}

bool withinBound(double value, double low, double high) { return value >= low && value <= high; }

// The start-up check: the exponential within 4u of std::exp over its range,
// and content estimates within their bounds for trials over and beyond the
// fit's usual range.
__attribute__((target("avx2,fma"))) bool exponentialWithinBound() {
  alignas(32) float x[8], y[8];
  for (int i = 0; i < 20000; ++i) {
    for (int lane = 0; lane < 8; ++lane) {
      x[lane] = kLowestArgument + (kHighestArgument - kLowestArgument) *
                                      static_cast<float>(8 * i + lane) / (8.0f * 20000.0f);
    }
    _mm256_store_ps(y, exp8(_mm256_load_ps(x)));
    for (int lane = 0; lane < 8; ++lane) {
      const double exact = std::exp(static_cast<double>(x[lane]));
      if (!(std::abs(y[lane] - exact) <= kExpError * exact)) return false;
    }
  }
  return true;
}

bool estimatesWithinBound() {
  const auto& h = heightGrid();
  const auto w = trapezoidWeights();
  ContentLayout layout;
  for (double hmF2 : {77.0, 300.0, 990.0}) {
    prepareContentLayout(layout, hmF2, gridIndexAtOrAbove(hmF2), 12400.0 * 49.0);
    for (double hs : {4.5, 40.0, 300.0, 5000.0}) {
      const double tH = std::max(2.2 * hmF2, hs / 0.1);
      const double halfBottom = 0.5 * (kDefaultBottomsideRatio * hs), halfTop = 0.5 * hs, halfUpper = 0.5 * (3.0 * hs);
      const double nT = layout.nmF2 * chapmanShapeAt(tH - hmF2, halfTop);
      double content = 0.0;
      for (int i = 0; i < kHeightGridSize; ++i) {
        const double n = layout.nmF2 * chapmanShapeAt(h[i] - hmF2, h[i] < hmF2 ? halfBottom : halfTop) +
                         nT * chapmanShapeAt(h[i] - tH, halfUpper);
        content += w[i] * n / 2.0;
      }
      ContentEstimate estimate;
      if (!estimateContent(layout, halfBottom, halfTop, tH, halfUpper, nT, estimate)) return false;
      if (!(std::abs(estimate.content - content) <= estimate.error)) return false;
    }
  }
  return true;
}

bool detectEstimate() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return false;
  return exponentialWithinBound() && estimatesWithinBound();
}

// The estimate with the upper layer's sums from `upperSums`, once the
// inputs are known to lie in the range the bound covers.
template <class UpperSums>
bool estimateContentOf(ContentLayout& layout, double halfBottom, double halfTop, double tH, double halfUpper,
                       double nT, ContentEstimate& estimate, const UpperSums& upperSums) {
  constexpr double kSmallestHalf = 0x1p-10, kLargestHalf = 0x1p40, kLargestPeak = 0x1p40;
  if (!withinBound(halfBottom, kSmallestHalf, kLargestHalf) || !withinBound(halfTop, kSmallestHalf, kLargestHalf) ||
      !withinBound(halfUpper, kSmallestHalf, kLargestHalf) || !withinBound(layout.hmF2, -kLargestPeak, kLargestPeak) ||
      !withinBound(tH, -kLargestPeak, kLargestPeak) || !withinBound(layout.nmF2, 0.0, 1e300) ||
      !withinBound(nT, 0.0, 1e300)) {
    return false;
  }
  const LayerSums peak = recentPeakLayerSums(layout, halfBottom, halfTop);
  const LayerSums upper = upperSums();
  estimate.content = layout.nmF2 * peak.shape + nT * upper.shape;
  const double leftOut = halfWeights().total * kLeftOutPerWeight;
  const double peakLeftOut = leftOut + (kTailPerHalf * halfTop + kTailWeight) * kTailAbove;
  const double upperLeftOut = leftOut + (kTailPerHalf * halfUpper + kTailWeight) * kTailAbove;
  estimate.error = kBoundSlack * (layout.nmF2 * (peak.bound + kSumError * peak.shape + peakLeftOut) +
                                  nT * (upper.bound + kSumError * upper.shape + upperLeftOut));
  return true;
}

}  // namespace

void prepareContentLayout(ContentLayout& layout, double hmF2, std::size_t heightsBelowPeak, double nmF2) {
  const auto& h = heightGrid();
  for (int i = 0; i < kHeightGridSize; ++i) layout.peakOffset[i] = static_cast<float>(h[i] - hmF2);
  layout.heightsBelowPeak = heightsBelowPeak;
  layout.hmF2 = hmF2;
  layout.nmF2 = nmF2;
  layout.recentCount = 0;
  layout.recentNext = 0;
}

bool estimateContent(ContentLayout& layout, double halfBottom, double halfTop, double tH,
                     double halfUpper, double nT, ContentEstimate& estimate) {
  return estimateContentOf(layout, halfBottom, halfTop, tH, halfUpper, nT, estimate,
                           [&] { return upperLayerSums(tH, halfUpper, layout.work); });
}

bool estimateContentBound(ContentLayout& layout, double halfBottom, double halfTop, double tLow, double tHigh,
                          double halfUpper, double nT, bool largest, ContentEstimate& estimate) {
  if (!withinBound(tHigh, tLow, 0x1p40)) return false;
  return estimateContentOf(layout, halfBottom, halfTop, tLow, halfUpper, nT, estimate,
                           [&] { return upperSpanSums(tLow, tHigh, halfUpper, largest, layout.work); });
}

bool contentEstimateActive() {
  static const bool active = detectEstimate();
  return active;
}

}  // namespace vprf
