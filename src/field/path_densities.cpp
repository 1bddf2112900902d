// The lanes' steps of the geodetic conversion are always inlined into
// functions built for AVX2; GCC's note that a vector of four doubles passes
// differently without AVX concerns no call that is made.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "field/path_densities.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "field/atan2_kernel.hpp"
#include "field/vector_atan2.hpp"
#include "model/exp_kernel.hpp"
#include "model/profile_model.hpp"
#include "model/vector_exp.hpp"

namespace vprf {

namespace {

// Four doubles in the lanes of a GCC vector: sums, products, quotients and
// comparisons act lane by lane with the scalar roundings.
typedef double Lanes __attribute__((vector_size(32)));
using LaneMask = decltype(Lanes{} < Lanes{});  // all bits set in a lane where true

struct LaneRoot {
  [[gnu::target("avx2,fma")]] void operator()(const Lanes& v, Lanes& root) const { root = _mm256_sqrt_pd(v); }
};

// The nodes k..k+3 of n, the last node standing in for those beyond n.
inline std::size_t lane(std::size_t k, std::size_t j, std::size_t n) { return std::min(k + j, n - 1); }

// Up to kChunk nodes go through the stages together, in kBlocks groups of
// four lanes.
constexpr std::size_t kChunk = 64;
constexpr std::size_t kBlocks = kChunk / 4;

// The points of up to kChunk nodes as columns, padded to whole groups of
// four with the last node.
struct PointColumns {
  alignas(32) double latitude[kChunk];
  alignas(32) double longitude[kChunk];
  alignas(32) double height[kChunk];
};

// Two passes: the lanes' ECEF points and certified steps, whose long square
// roots and divisions overlap from one group of four to the next, then the
// angles, on the lanes where the four-lane atan2 is active, else node by
// node.
[[gnu::target("avx2,fma")]] void pointColumns(const RayPath& path, const double* distance, std::size_t count,
                                              PointColumns& points) {
  alignas(32) Lanes x[kBlocks][3];
  alignas(32) GeodeticSteps<Lanes> steps[kBlocks];
  alignas(32) LaneMask certified[kBlocks];
  for (std::size_t k = 0; k < count; k += 4) {
    const Lanes s = {distance[lane(k, 0, count)], distance[lane(k, 1, count)], distance[lane(k, 2, count)],
                     distance[lane(k, 3, count)]};
    path.ecef(s, x[k / 4]);
    certifiedSteps(x[k / 4][0], x[k / 4][1], x[k / 4][2], steps[k / 4], certified[k / 4], LaneRoot{});
  }
  // Node k's point from its lane of the steps, one node at a time.
  auto convertNode = [&](std::size_t k) {
    const std::size_t g = k / 4, j = k % 4;
    const GeodeticSteps<double> one{steps[g].north[j], steps[g].out[j], steps[g].height[j]};
    const GeodeticPoint p = geodeticPoint(x[g][0][j], x[g][1][j], x[g][2][j], one, certified[g][j] != 0);
    points.latitude[k] = p.latitude;
    points.longitude[k] = p.longitude;
    points.height[k] = p.height;
  };
  if (vectorAtan2Active()) {
    // geodeticPoint on the lanes (the padding lanes repeat the last node);
    // the nodes with an angle the kernel cannot certify, or an uncertified
    // conversion, afterwards by convertNode, so that the loop over the
    // groups does not branch on them.
    // The kernel's two stages in two passes over the groups, so that the
    // groups' chains of dependent operations overlap.
    const std::size_t groups = (count + 3) / 4;
    atan2_kernel::Reduced latitudeReduced[kBlocks], longitudeReduced[kBlocks];
    for (std::size_t g = 0; g < groups; ++g) {
      atan2_kernel::atan2Reduce(steps[g].north, steps[g].out, latitudeReduced[g]);
      atan2_kernel::atan2Reduce(x[g][1], x[g][0], longitudeReduced[g]);
    }
    std::uint64_t left = 0;  // the nodes whose lanes left an angle or the conversion uncertain
    for (std::size_t g = 0; g < groups; ++g) {
      int latitudeUncertain = 0, longitudeUncertain = 0;
      const Lanes latitude = atan2_kernel::atan2Finish(latitudeReduced[g], 1.0, latitudeUncertain);
      const Lanes longitude = atan2_kernel::atan2Finish(longitudeReduced[g], 1.0, longitudeUncertain);
      _mm256_store_pd(points.latitude + 4 * g, latitude * kDegreesPerRadian);
      _mm256_store_pd(points.longitude + 4 * g, longitude * kDegreesPerRadian);
      _mm256_store_pd(points.height + 4 * g, steps[g].height / kMetresPerKm);
      const int uncertified = _mm256_movemask_pd(_mm256_castsi256_pd(__m256i(~certified[g])));
      left |= static_cast<std::uint64_t>(latitudeUncertain | longitudeUncertain | uncertified) << (4 * g);
    }
    for (; left != 0; left &= left - 1) convertNode(static_cast<std::size_t>(std::countr_zero(left)));
    return;
  }
  for (std::size_t k = 0; k < count; ++k) convertNode(k);
  for (std::size_t k = count; k % 4 != 0; ++k) {
    points.latitude[k] = points.latitude[count - 1];
    points.longitude[k] = points.longitude[count - 1];
    points.height[k] = points.height[count - 1];
  }
}

[[gnu::target("avx2,fma")]] void pathPointsVector(const RayPath& path, const double* distance, std::size_t n,
                                                  GeodeticPoint* points) {
  PointColumns columns;
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    pointColumns(path, distance + first, count, columns);
    for (std::size_t k = 0; k < count; ++k) {
      points[first + k] = {columns.latitude[k], columns.longitude[k], columns.height[k]};
    }
  }
}

// The pairs (values[at[j]], values[at[j] + 1]) of the four lanes j as two
// vectors: one 16-byte load per lane, then two unpacks.
[[gnu::target("avx2,fma")]] inline void pairs4(const double* values, const long long at[4], __m256d& first,
                                               __m256d& second) {
  const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(values + at[0])),
                                            _mm_loadu_pd(values + at[2]), 1);
  const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(values + at[1])),
                                           _mm_loadu_pd(values + at[3]), 1);
  first = _mm256_unpacklo_pd(even, odd);
  second = _mm256_unpackhi_pd(even, odd);
}

[[gnu::target("avx2,fma")]] inline void pairs4(const double* values, __m256i index, __m256d& first,
                                               __m256d& second) {
  alignas(32) long long at[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  pairs4(values, at, first, second);
}

// StackField's locate on four lanes: false when a lane lies outside the
// axis; else the cell k of each lane (the last k with axis[k] <= v, at most
// the last cell) and the fraction (v - axis[k]) / (axis[k + 1] - axis[k]).
// The first guess, from even spacing, only shortens the walk to that cell.
[[gnu::target("avx2,fma")]] bool locate4(const std::vector<double>& axis, __m256d v, __m256i& k,
                                         __m256d& fraction) {
  const double front = axis.front(), back = axis.back();
  const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(front), _CMP_GE_OQ),
                                       _mm256_cmp_pd(v, _mm256_set1_pd(back), _CMP_LE_OQ));
  if (_mm256_movemask_pd(inside) != 0xf) return false;
  const __m256i lastCell = _mm256_set1_epi64x(static_cast<long long>(axis.size()) - 2);
  const double cellsPerDegree = static_cast<double>(axis.size() - 1) / (back - front);
  const __m256d guess = _mm256_mul_pd(_mm256_sub_pd(v, _mm256_set1_pd(front)), _mm256_set1_pd(cellsPerDegree));
  k = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(guess));
  k = _mm256_blendv_epi8(k, lastCell, _mm256_cmpgt_epi64(k, lastCell));
  const __m256i zero = _mm256_setzero_si256();
  __m256d at, next;
  for (;;) {
    pairs4(axis.data(), k, at, next);
    // Masks of -1 where a lane steps down (v < axis[k]) or up (v >= axis[k + 1]).
    const __m256i down = _mm256_and_si256(_mm256_cmpgt_epi64(k, zero),
                                          _mm256_castpd_si256(_mm256_cmp_pd(v, at, _CMP_LT_OQ)));
    const __m256i up = _mm256_and_si256(_mm256_cmpgt_epi64(lastCell, k),
                                        _mm256_castpd_si256(_mm256_cmp_pd(v, next, _CMP_GE_OQ)));
    const __m256i step = _mm256_or_si256(down, up);
    if (_mm256_testz_si256(step, step)) break;
    k = _mm256_sub_epi64(_mm256_add_epi64(k, down), up);
  }
  fraction = _mm256_div_pd(_mm256_sub_pd(v, at), _mm256_sub_pd(next, at));
  return true;
}

// StackField::layersAt on four lanes: the longitude a full turn from the
// box moved into it, the cells, and each layer's bilinear sum in the
// scalar's order.
[[gnu::target("avx2,fma")]] bool stackLayers4(const StackField& field, __m256d latitude, __m256d longitude,
                                              __m256d values[5]) {
  const Grid& g = field.stack();
  const __m256d front = _mm256_set1_pd(g.lon.front()), back = _mm256_set1_pd(g.lon.back());
  const __m256d turn = _mm256_set1_pd(360.0);
  const __m256d east = _mm256_add_pd(longitude, turn);
  longitude = _mm256_blendv_pd(longitude, east,
                               _mm256_and_pd(_mm256_cmp_pd(longitude, front, _CMP_LT_OQ),
                                             _mm256_cmp_pd(east, back, _CMP_LE_OQ)));
  const __m256d west = _mm256_sub_pd(longitude, turn);
  longitude = _mm256_blendv_pd(longitude, west,
                               _mm256_and_pd(_mm256_cmp_pd(longitude, back, _CMP_GT_OQ),
                                             _mm256_cmp_pd(west, front, _CMP_GE_OQ)));
  __m256i i, j;
  __m256d t, u;
  if (!locate4(g.lon, longitude, i, t) || !locate4(g.lat, latitude, j, u)) return false;
  const long long nx = static_cast<long long>(g.lon.size());
  const __m256i n00 = _mm256_add_epi64(i, _mm256_mul_epu32(j, _mm256_set1_epi64x(nx)));
  const __m256i n01 = _mm256_add_epi64(n00, _mm256_set1_epi64x(nx));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d w00 = _mm256_mul_pd(_mm256_sub_pd(one, t), _mm256_sub_pd(one, u));
  const __m256d w10 = _mm256_mul_pd(t, _mm256_sub_pd(one, u));
  const __m256d w01 = _mm256_mul_pd(_mm256_sub_pd(one, t), u);
  const __m256d w11 = _mm256_mul_pd(t, u);
  alignas(32) long long at00[4], at01[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at00), n00);
  _mm256_store_si256(reinterpret_cast<__m256i*>(at01), n01);
  for (int layer = 0; layer < 5; ++layer) {
    __m256d v00, v10, v01, v11;
    pairs4(g.layers[static_cast<std::size_t>(layer)].data(), at00, v00, v10);
    pairs4(g.layers[static_cast<std::size_t>(layer)].data(), at01, v01, v11);
    const __m256d sum = _mm256_add_pd(_mm256_mul_pd(w00, v00), _mm256_mul_pd(w10, v10));
    values[layer] = _mm256_add_pd(_mm256_add_pd(sum, _mm256_mul_pd(w01, v01)), _mm256_mul_pd(w11, v11));
  }
  return true;
}

// FieldInstant::layersAt on four lanes.
[[gnu::target("avx2,fma")]] bool fieldLayers4(const FieldInstant& field, __m256d latitude, __m256d longitude,
                                              __m256d layers[5]) {
  if (!stackLayers4(field.earlier(), latitude, longitude, layers)) return false;
  if (field.later() == nullptr) return true;
  // (1 - w) p0 + w p1 for each layer.
  __m256d second[5];
  if (!stackLayers4(*field.later(), latitude, longitude, second)) return false;
  const __m256d w = _mm256_set1_pd(field.laterWeight()), v = _mm256_set1_pd(1.0 - field.laterWeight());
  for (int layer = 0; layer < 5; ++layer) {
    layers[layer] = _mm256_add_pd(_mm256_mul_pd(v, layers[layer]), _mm256_mul_pd(w, second[layer]));
  }
  return true;
}

[[gnu::target("avx2,fma")]] bool fieldLayersVector(const FieldInstant& field, const GeodeticPoint* points,
                                                   std::size_t n, ProfileShape* layers) {
  for (std::size_t k = 0; k < n; k += 4) {
    const GeodeticPoint &p0 = points[lane(k, 0, n)], &p1 = points[lane(k, 1, n)], &p2 = points[lane(k, 2, n)],
                        &p3 = points[lane(k, 3, n)];
    __m256d lanes[5];
    if (!fieldLayers4(field, _mm256_setr_pd(p0.latitude, p1.latitude, p2.latitude, p3.latitude),
                      _mm256_setr_pd(p0.longitude, p1.longitude, p2.longitude, p3.longitude), lanes)) {
      return false;
    }
    alignas(32) double values[5][4];
    for (int layer = 0; layer < 5; ++layer) _mm256_store_pd(values[layer], lanes[layer]);
    for (std::size_t j = 0; j < 4 && k + j < n; ++j) {
      layers[k + j] = {values[0][j], values[1][j], values[2][j], values[3][j], values[4][j]};
    }
  }
  return true;
}

// flooredDensity's floor (electrons per cm^3).
constexpr double kDensityFloor = 1e-71;

// Four nodes' layers (foF2, hmF2, Hs, tH, Hp) and heights, one per lane.
struct LayerLanes {
  __m256d layer[5];
  __m256d height;
};

// fieldDensity(makeProfileParameters(layers...), ratio, height) for each
// lane of blocks[0..count), into density[0..n). Each of the three shapes
// (the F2 layer at tH for NT, the F2 layer and the plasmasphere layer at
// the height) is chapmanShapeAt: z = offset / half, the tail exp(-z) left
// out above kTailNegligible, exp(0.5 ((1 - z) - tail)); every step one IEEE
// operation per lane or the exact exponential, as in chapmanShapes. Three
// passes over the blocks (the reduced heights, the tails, the shapes), so
// that the exponentials of different blocks overlap.
[[gnu::target("avx2,fma")]] void densityPasses(const LayerLanes* blocks, std::size_t count, std::size_t n,
                                               double bottomsideRatio, double* density) {
  const __m256d half = _mm256_set1_pd(0.5), one = _mm256_set1_pd(1.0);
  const __m256d negligible = _mm256_set1_pd(kTailNegligible);
  __m256d z[kBlocks][3], argument[kBlocks][3];
  for (std::size_t b = 0; b < count; ++b) {
    const __m256d* v = blocks[b].layer;  // foF2, hmF2, Hs, tH, Hp
    const __m256d h = blocks[b].height;
    // The F2 layer with ratio Hs below its peak.
    const __m256d below = _mm256_cmp_pd(h, v[1], _CMP_LT_OQ);
    const __m256d hb = _mm256_blendv_pd(v[2], _mm256_mul_pd(_mm256_set1_pd(bottomsideRatio), v[2]), below);
    z[b][0] = _mm256_div_pd(_mm256_sub_pd(v[3], v[1]), _mm256_mul_pd(half, v[2]));
    z[b][1] = _mm256_div_pd(_mm256_sub_pd(h, v[1]), _mm256_mul_pd(half, hb));
    z[b][2] = _mm256_div_pd(_mm256_sub_pd(h, v[3]), _mm256_mul_pd(half, v[4]));
  }
  for (std::size_t b = 0; b < count; ++b) {
    for (int shape = 0; shape < 3; ++shape) {
      const __m256d zs = z[b][shape];
      const __m256d tailNegligible = _mm256_cmp_pd(zs, negligible, _CMP_GT_OQ);
      // An argument on the table path stands in where the tail is left out.
      const __m256d minusZ = _mm256_xor_pd(zs, _mm256_set1_pd(-0.0));
      const __m256d standIn = _mm256_set1_pd(-kTailNegligible);
      const __m256d tail = _mm256_andnot_pd(
          tailNegligible, exp_kernel::exactExp4(_mm256_blendv_pd(minusZ, standIn, tailNegligible)));
      argument[b][shape] = _mm256_mul_pd(half, _mm256_sub_pd(_mm256_sub_pd(one, zs), tail));
    }
  }
  const __m256d floor = _mm256_set1_pd(kDensityFloor);
  for (std::size_t b = 0; b < count; ++b) {
    // makeProfileParameters: nmF2 = 12400 foF2^2, nT = nmF2 shape; then
    // profileDensity, flooredDensity's floor and fieldDensity's heights.
    const __m256d foF2 = blocks[b].layer[0], h = blocks[b].height;
    const __m256d nmF2 = _mm256_mul_pd(_mm256_set1_pd(12400.0), _mm256_mul_pd(foF2, foF2));
    const __m256d nT = _mm256_mul_pd(nmF2, exp_kernel::exactExp4(argument[b][0]));
    const __m256d f2 = _mm256_mul_pd(nmF2, exp_kernel::exactExp4(argument[b][1]));
    const __m256d plasma = _mm256_mul_pd(nT, exp_kernel::exactExp4(argument[b][2]));
    __m256d sum = _mm256_add_pd(f2, plasma);
    sum = _mm256_blendv_pd(sum, floor, _mm256_cmp_pd(sum, floor, _CMP_LT_OQ));
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(h, _mm256_set1_pd(kFieldBottomHeight), _CMP_GE_OQ),
                                         _mm256_cmp_pd(h, _mm256_set1_pd(kFieldTopHeight), _CMP_LE_OQ));
    const __m256d lanes = _mm256_blendv_pd(_mm256_set1_pd(kNoValue), sum, inside);
    const std::size_t k = 4 * b;
    if (k + 4 <= n) {
      _mm256_storeu_pd(density + k, lanes);
      continue;
    }
    alignas(32) double values[4];
    _mm256_store_pd(values, lanes);
    for (std::size_t j = 0; k + j < n; ++j) density[k + j] = values[j];
  }
}

[[gnu::target("avx2,fma")]] void layerDensitiesVector(const ProfileShape* layers, const double* heights,
                                                      std::size_t n, double bottomsideRatio, double* density) {
  LayerLanes blocks[kBlocks];
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    const ProfileShape* v = layers + first;
    const double* h = heights + first;
    for (std::size_t k = 0; k < count; k += 4) {
      const ProfileShape &v0 = v[lane(k, 0, count)], &v1 = v[lane(k, 1, count)], &v2 = v[lane(k, 2, count)],
                        &v3 = v[lane(k, 3, count)];
      blocks[k / 4] = {{_mm256_setr_pd(v0.foF2, v1.foF2, v2.foF2, v3.foF2),
                        _mm256_setr_pd(v0.hmF2, v1.hmF2, v2.hmF2, v3.hmF2),
                        _mm256_setr_pd(v0.hs, v1.hs, v2.hs, v3.hs), _mm256_setr_pd(v0.tH, v1.tH, v2.tH, v3.tH),
                        _mm256_setr_pd(v0.hp, v1.hp, v2.hp, v3.hp)},
                       _mm256_setr_pd(h[lane(k, 0, count)], h[lane(k, 1, count)], h[lane(k, 2, count)],
                                      h[lane(k, 3, count)])};
    }
    densityPasses(blocks, (count + 3) / 4, count, bottomsideRatio, density + first);
  }
}

// The three stages without the layers leaving the lanes between them.
[[gnu::target("avx2,fma")]] bool pathDensitiesVector(const FieldInstant& field, const RayPath& path,
                                                     const double* distance, std::size_t n, double* density) {
  PointColumns points;
  LayerLanes blocks[kBlocks];
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    pointColumns(path, distance + first, count, points);
    for (std::size_t k = 0; k < count; k += 4) {
      LayerLanes& block = blocks[k / 4];
      if (!fieldLayers4(field, _mm256_load_pd(points.latitude + k), _mm256_load_pd(points.longitude + k),
                        block.layer)) {
        return false;
      }
      block.height = _mm256_load_pd(points.height + k);
    }
    densityPasses(blocks, (count + 3) / 4, count, field.bottomsideRatio(), density + first);
  }
  return true;
}

}  // namespace

void pathPoints(const RayPath& path, const double* distance, std::size_t n, GeodeticPoint* points) {
  if (vectorExpActive()) {
    pathPointsVector(path, distance, n, points);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) points[k] = path.at(distance[k]);
}

bool fieldLayers(const FieldInstant& field, const GeodeticPoint* points, std::size_t n, ProfileShape* layers) {
  if (vectorExpActive()) return fieldLayersVector(field, points, n, layers);
  for (std::size_t k = 0; k < n; ++k) {
    if (!field.layersAt(points[k].latitude, points[k].longitude, layers[k])) return false;
  }
  return true;
}

void layerDensities(const ProfileShape* layers, const double* heights, std::size_t n, double bottomsideRatio,
                    double* density) {
  if (vectorExpActive()) {
    layerDensitiesVector(layers, heights, n, bottomsideRatio, density);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const ProfileShape& v = layers[k];
    density[k] = fieldDensity(makeProfileParameters(v), bottomsideRatio, heights[k]);
  }
}

bool pathDensities(const FieldInstant& field, const RayPath& path, const double* distance, std::size_t n,
                   double* density) {
  if (vectorExpActive()) return pathDensitiesVector(field, path, distance, n, density);
  GeodeticPoint points[kChunk];
  ProfileShape layers[kChunk];
  double heights[kChunk];
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    pathPoints(path, distance + first, count, points);
    if (!fieldLayers(field, points, count, layers)) return false;
    for (std::size_t k = 0; k < count; ++k) heights[k] = points[k].height;
    layerDensities(layers, heights, count, field.bottomsideRatio(), density + first);
  }
  return true;
}

}  // namespace vprf
