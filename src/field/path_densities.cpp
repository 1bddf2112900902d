// The lanes' steps of the geodetic conversion are always inlined into
// functions built for AVX2; GCC's note that a vector of four doubles passes
// differently without AVX concerns no call that is made.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "field/path_densities.hpp"

#include <immintrin.h>

#include <algorithm>

#include "model/exp_kernel.hpp"
#include "model/profile_model.hpp"
#include "model/topside_fit.hpp"
#include "model/vector_exp.hpp"

namespace vprf {

namespace {

// Four doubles in the lanes of a GCC vector: sums, products, quotients and
// comparisons act lane by lane with the scalar roundings.
typedef double Lanes __attribute__((vector_size(32)));

struct LaneRoot {
  [[gnu::target("avx2,fma")]] Lanes operator()(Lanes v) const { return _mm256_sqrt_pd(v); }
};

// The nodes k..k+3 of n, the last node standing in for those beyond n.
inline std::size_t lane(std::size_t k, std::size_t j, std::size_t n) { return std::min(k + j, n - 1); }

[[gnu::target("avx2,fma")]] void pathPointsVector(const RayPath& path, const double* distance, std::size_t n,
                                                  GeodeticPoint* points) {
  for (std::size_t k = 0; k < n; k += 4) {
    const Lanes s = {distance[lane(k, 0, n)], distance[lane(k, 1, n)], distance[lane(k, 2, n)],
                     distance[lane(k, 3, n)]};
    Lanes x[3];
    path.ecef(s, x);
    GeodeticSteps<Lanes> steps;
    const auto certified = certifiedSteps(x[0], x[1], x[2], steps, LaneRoot{});
    for (std::size_t j = 0; j < 4 && k + j < n; ++j) {
      const GeodeticSteps<double> one{steps.north[j], steps.out[j], steps.height[j]};
      points[k + j] = geodeticPoint(x[0][j], x[1][j], x[2][j], one, certified[j] != 0);
    }
  }
}

// chapmanShapeAt on four lanes: z = offset / half, the tail exp(-z) left
// out above kTailNegligible, exp(0.5 ((1 - z) - tail)); each step one IEEE
// operation per lane or the exact exponential, as in chapmanShapes.
[[gnu::target("avx2,fma")]] inline __m256d chapmanShape4(__m256d offset, __m256d half) {
  const __m256d z = _mm256_div_pd(offset, half);
  const __m256d tailNegligible = _mm256_cmp_pd(z, _mm256_set1_pd(kTailNegligible), _CMP_GT_OQ);
  const __m256d minusZ = _mm256_xor_pd(z, _mm256_set1_pd(-0.0));
  // An argument on the table path stands in where the tail is left out.
  const __m256d argument = _mm256_blendv_pd(minusZ, _mm256_set1_pd(-kTailNegligible), tailNegligible);
  const __m256d tail = _mm256_andnot_pd(tailNegligible, exp_kernel::exactExp4(argument));
  const __m256d inner = _mm256_sub_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), z), tail);
  return exp_kernel::exactExp4(_mm256_mul_pd(_mm256_set1_pd(0.5), inner));
}

// flooredDensity's floor (electrons per cm^3).
constexpr double kDensityFloor = 1e-71;

[[gnu::target("avx2,fma")]] void layerDensitiesVector(const LayerValues* layers, const double* heights,
                                                      std::size_t n, double bottomsideRatio, double* density) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d floor = _mm256_set1_pd(kDensityFloor);
  const __m256d noValue = _mm256_set1_pd(kNoValue);
  for (std::size_t k = 0; k < n; k += 4) {
    const LayerValues& v0 = layers[lane(k, 0, n)];
    const LayerValues& v1 = layers[lane(k, 1, n)];
    const LayerValues& v2 = layers[lane(k, 2, n)];
    const LayerValues& v3 = layers[lane(k, 3, n)];
    const __m256d foF2 = _mm256_setr_pd(v0.foF2, v1.foF2, v2.foF2, v3.foF2);
    const __m256d hmF2 = _mm256_setr_pd(v0.hmF2, v1.hmF2, v2.hmF2, v3.hmF2);
    const __m256d hs = _mm256_setr_pd(v0.hs, v1.hs, v2.hs, v3.hs);
    const __m256d tH = _mm256_setr_pd(v0.tH, v1.tH, v2.tH, v3.tH);
    const __m256d hp = _mm256_setr_pd(v0.hp, v1.hp, v2.hp, v3.hp);
    const __m256d h = _mm256_setr_pd(heights[lane(k, 0, n)], heights[lane(k, 1, n)], heights[lane(k, 2, n)],
                                     heights[lane(k, 3, n)]);
    // makeProfileParameters: nmF2 = 12400 foF2^2, nT = nmF2 chapmanShape(tH, hmF2, Hs).
    const __m256d nmF2 = _mm256_mul_pd(_mm256_set1_pd(12400.0), _mm256_mul_pd(foF2, foF2));
    const __m256d nT =
        _mm256_mul_pd(nmF2, chapmanShape4(_mm256_sub_pd(tH, hmF2), _mm256_mul_pd(half, hs)));
    // profileDensity: the F2 layer with ratio Hs below its peak, plus the
    // plasmasphere layer; flooredDensity's floor; fieldDensity's heights.
    const __m256d below = _mm256_cmp_pd(h, hmF2, _CMP_LT_OQ);
    const __m256d hb = _mm256_blendv_pd(hs, _mm256_mul_pd(_mm256_set1_pd(bottomsideRatio), hs), below);
    const __m256d f2 = _mm256_mul_pd(nmF2, chapmanShape4(_mm256_sub_pd(h, hmF2), _mm256_mul_pd(half, hb)));
    const __m256d plasma = _mm256_mul_pd(nT, chapmanShape4(_mm256_sub_pd(h, tH), _mm256_mul_pd(half, hp)));
    __m256d sum = _mm256_add_pd(f2, plasma);
    sum = _mm256_blendv_pd(sum, floor, _mm256_cmp_pd(sum, floor, _CMP_LT_OQ));
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(h, _mm256_set1_pd(kFieldBottomHeight), _CMP_GE_OQ),
                                         _mm256_cmp_pd(h, _mm256_set1_pd(kFieldTopHeight), _CMP_LE_OQ));
    alignas(32) double out[4];
    _mm256_store_pd(out, _mm256_blendv_pd(noValue, sum, inside));
    for (std::size_t j = 0; j < 4 && k + j < n; ++j) density[k + j] = out[j];
  }
}

}  // namespace

void pathPoints(const RayPath& path, const double* distance, std::size_t n, GeodeticPoint* points) {
  if (vectorExpActive()) {
    pathPointsVector(path, distance, n, points);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) points[k] = path.at(distance[k]);
}

void layerDensities(const LayerValues* layers, const double* heights, std::size_t n, double bottomsideRatio,
                    double* density) {
  if (vectorExpActive()) {
    layerDensitiesVector(layers, heights, n, bottomsideRatio, density);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const LayerValues& v = layers[k];
    density[k] = fieldDensity(makeProfileParameters(v.foF2, v.hmF2, v.hs, v.tH, v.hp), bottomsideRatio, heights[k]);
  }
}

bool pathDensities(const FieldInstant& field, const RayPath& path, const double* distance, std::size_t n,
                   double* density) {
  constexpr std::size_t kChunk = 64;
  GeodeticPoint points[kChunk];
  LayerValues layers[kChunk];
  double heights[kChunk];
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    pathPoints(path, distance + first, count, points);
    for (std::size_t k = 0; k < count; ++k) {
      if (!field.layersAt(points[k].latitude, points[k].longitude, layers[k])) return false;
      heights[k] = points[k].height;
    }
    layerDensities(layers, heights, count, field.bottomsideRatio(), density + first);
  }
  return true;
}

}  // namespace vprf
