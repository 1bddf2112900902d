#include "model/chapman_shapes.hpp"

#include <immintrin.h>

#include <cstdint>

#include "model/exp_kernel.hpp"
#include "model/profile_model.hpp"
#include "model/vector_exp.hpp"

namespace vprf {

namespace {

// The same steps as chapmanShapeAt on four lanes. Every operation is one
// IEEE operation on each lane (subtraction, division, comparison, sign
// change, selection, the exact exponential), so each lane gets the bits of
// the one-height formula.
__attribute__((target("avx2,fma"))) void chapmanShapesVector(const double* heights, std::size_t n,
                                                              double peak, std::size_t below,
                                                              double halfBelow, double halfAbove,
                                                              double* shape) {
  const __m256d peakLanes = _mm256_set1_pd(peak);
  const __m256d belowHalf = _mm256_set1_pd(halfBelow);
  const __m256d aboveHalf = _mm256_set1_pd(halfAbove);
  const __m256d negligible = _mm256_set1_pd(kTailNegligible);
  const __m256d standIn = _mm256_set1_pd(-kTailNegligible);  // an argument on the table path
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256i firstAbove = _mm256_set1_epi64x(static_cast<std::int64_t>(below));
  __m256i index = _mm256_set_epi64x(3, 2, 1, 0);
  const __m256i step = _mm256_set1_epi64x(4);

  // Three passes over the heights, held in `shape` between them: the reduced
  // heights z, then the inner exponentials and the outer arguments, then the
  // outer exponentials. Within a pass no lane waits for another, so the
  // long latencies of division and exponential overlap.
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4, index = _mm256_add_epi64(index, step)) {
    const __m256d offset = _mm256_sub_pd(_mm256_loadu_pd(heights + k), peakLanes);
    const __m256d isBelow = _mm256_castsi256_pd(_mm256_cmpgt_epi64(firstAbove, index));
    _mm256_storeu_pd(shape + k, _mm256_div_pd(offset, _mm256_blendv_pd(aboveHalf, belowHalf, isBelow)));
  }
  for (std::size_t j = 0; j + 4 <= k; j += 4) {
    const __m256d z = _mm256_loadu_pd(shape + j);
    const __m256d tailNegligible = _mm256_cmp_pd(z, negligible, _CMP_GT_OQ);
    const __m256d minusZ = _mm256_xor_pd(z, signBit);
    const __m256d tail = exp_kernel::exactExp4(_mm256_blendv_pd(minusZ, standIn, tailNegligible));
    const __m256d kept = _mm256_andnot_pd(tailNegligible, tail);  // 0 where negligible
    _mm256_storeu_pd(shape + j, _mm256_mul_pd(half, _mm256_sub_pd(_mm256_sub_pd(one, z), kept)));
  }
  for (std::size_t j = 0; j + 4 <= k; j += 4)
    _mm256_storeu_pd(shape + j, exp_kernel::exactExp4(_mm256_loadu_pd(shape + j)));
  for (; k < n; ++k) shape[k] = chapmanShapeAt(heights[k] - peak, k < below ? halfBelow : halfAbove);
}

}  // namespace

void chapmanShapes(const double* heights, std::size_t n, double peak, std::size_t below,
                   double halfBelow, double halfAbove, double* shape) {
  if (vectorExpActive()) {
    chapmanShapesVector(heights, n, peak, below, halfBelow, halfAbove, shape);
    return;
  }
  for (std::size_t k = 0; k < n; ++k)
    shape[k] = chapmanShapeAt(heights[k] - peak, k < below ? halfBelow : halfAbove);
}

}  // namespace vprf
