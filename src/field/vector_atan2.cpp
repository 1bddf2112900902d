// The four-lane atan2 over arrays and its start-up check.
#include "field/vector_atan2.hpp"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "field/atan2_kernel.hpp"
#include "model/vector_exp.hpp"

namespace vprf {

namespace {

[[gnu::target("avx2,fma")]] void atan2ArrayVector(const double* y, const double* x, double* angle, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(angle + i, atan2_kernel::exactAtan2(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
  }
  if (i < n) {
    // The last one to three values go through the same kernel, padded with 1.
    alignas(32) double ys[4] = {1.0, 1.0, 1.0, 1.0}, xs[4] = {1.0, 1.0, 1.0, 1.0}, angles[4];
    for (std::size_t j = i; j < n; ++j) {
      ys[j - i] = y[j];
      xs[j - i] = x[j];
    }
    _mm256_store_pd(angles, atan2_kernel::exactAtan2(_mm256_load_pd(ys), _mm256_load_pd(xs)));
    for (std::size_t j = i; j < n; ++j) angle[j] = angles[j - i];
  }
}

// std::atan2 as the program calls it at run time: read through a volatile so
// that the compiler cannot fold a known argument with its own correctly
// rounded atan2, which may differ from the library.
double libraryAtan2(double y, double x) {
  volatile double north = y;
  return std::atan2(north, x);
}

// The start-up comparison: 4096 pairs. Directions all round the circle
// (every octant, both signs of zero, the axes), ratios on, and one ulp
// either side of, the table's points i/64 and the library's range limits
// 1/16, 1/4, 1/2, 3/4, tiny and huge ratios, pairs of ECEF sizes, and random
// bit patterns (zero, subnormal, huge, infinite, NaN).
constexpr std::size_t kCheckPairs = 4096;

void checkPair(std::size_t k, std::uint64_t& random, double& y, double& x) {
  random = random * 6364136223846793005ULL + 1442695040888963407ULL;
  const double unit = static_cast<double>(random >> 11) * 0x1p-53;  // [0, 1)
  const double sign = (random >> 7) & 1 ? -1.0 : 1.0;
  const double west = (random >> 8) & 1 ? -1.0 : 1.0;
  if (k < 1024) {
    const double angle = (static_cast<double>(k) + unit) * (2.0 * 3.14159265358979323846 / 1024.0);
    x = 6.4e6 * std::cos(angle);
    y = 6.4e6 * std::sin(angle);
    return;
  }
  if (k < 1024 + 65 * 9) {
    // Ratios at and one ulp beside i/64, in every octant.
    const std::size_t i = (k - 1024) / 9, side = (k - 1024) % 9 / 3;
    double ratio = static_cast<double>(i) / 64.0;
    if (side == 0) ratio = std::nextafter(ratio, 0.0);
    if (side == 2) ratio = std::nextafter(ratio, 2.0);
    const double d = 1e6 * (1.0 + unit);
    const bool steep = (k % 3) == 1;
    x = west * (steep ? ratio * d : d);
    y = sign * (steep ? d : ratio * d);
    return;
  }
  if (k < 1024 + 65 * 9 + 64) {
    const double limits[] = {0.0625, 0.25, 0.5, 0.75};
    const double ratio = limits[k % 4] * (1.0 + (unit - 0.5) * 0x1p-50);
    x = west * 7e6;
    y = sign * ratio * 7e6;
    return;
  }
  if (k < 2048) {
    // Tiny and huge ratios and sizes.
    const double scale = std::ldexp(1.0, static_cast<int>(k % 128) * 16 - 1024);
    x = west * (1.0 + unit) * (k % 2 ? scale : 1.0);
    y = sign * (1.5 - unit) * (k % 2 ? 1.0 : scale);
    return;
  }
  if (k < 3584) {
    x = west * unit * 2.7e7;
    random = random * 6364136223846793005ULL + 1442695040888963407ULL;
    y = sign * static_cast<double>(random >> 11) * 0x1p-53 * 2.7e7;
    return;
  }
  x = std::bit_cast<double>(random ^ (random >> 29));
  random = random * 6364136223846793005ULL + 1442695040888963407ULL;
  y = std::bit_cast<double>(random ^ (random >> 31));
  if (k % 16 == 0) y = (k % 32 == 0) ? 0.0 : -0.0;
  if (k % 16 == 1) x = (k % 32 == 1) ? 0.0 : -0.0;
  if (k % 16 == 2) x = std::numeric_limits<double>::infinity() * west;
}

bool vectorPathMatchesLibrary() {
  std::uint64_t random = 0x2545f4914f6cdd1dULL;
  std::array<double, kCheckPairs> y{}, x{}, angle{};
  for (std::size_t k = 0; k < kCheckPairs; ++k) checkPair(k, random, y[k], x[k]);
  // An odd length, so that the tail is checked too.
  const std::size_t n = kCheckPairs - 1;
  atan2ArrayVector(y.data(), x.data(), angle.data(), n);
  for (std::size_t k = 0; k < n; ++k) {
    if (std::bit_cast<std::uint64_t>(angle[k]) != std::bit_cast<std::uint64_t>(libraryAtan2(y[k], x[k]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool vectorAtan2Active() {
  static const bool active = processorHasAvx2Fma() && vectorPathMatchesLibrary();
  return active;
}

void atan2Array(const double* y, const double* x, double* angle, std::size_t n) {
  if (vectorAtan2Active()) {
    atan2ArrayVector(y, x, angle, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) angle[i] = std::atan2(y[i], x[i]);
}

}  // namespace vprf
