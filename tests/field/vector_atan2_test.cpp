// The four-lane atan2: bit for bit the C library's std::atan2, and its
// rounding check is what makes it so.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "field/atan2_kernel.hpp"
#include "field/vector_atan2.hpp"
#include "model/vector_exp.hpp"

namespace vprf::testing {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// std::atan2 through a volatile, so that no argument is folded at build time.
double libraryAtan2(double y, double x) {
  volatile double north = y;
  return std::atan2(north, x);
}

// Pairs (y, x) as the slant TEC meets them and where the kernel is most
// likely to go wrong, a table of kinds, each an eighth of the pairs:
// directions all round the circle at ECEF sizes; latitudes near the poles
// and longitudes near ±180° (one argument tiny beside the other, both signs,
// x < 0); ratios within a few ulps of the table's points i/64 and of the
// library's range limits 1/16, 1/4, 1/2, 3/4, in every octant; sizes from
// 2^-70 to 2^70 (off the fast path at both ends); and one pair in 64 a
// special value (zero of either sign, infinity, NaN, subnormal).
struct Pairs {
  std::vector<double> y, x;
};

Pairs randomPairs(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Pairs pairs{std::vector<double>(n), std::vector<double>(n)};
  const double limits[] = {0.0625, 0.25, 0.5, 0.75};
  const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min() * 12345.0, 1.0};
  for (std::size_t k = 0; k < n; ++k) {
    const double sy = unit(random) < 0.5 ? -1.0 : 1.0, sx = unit(random) < 0.5 ? -1.0 : 1.0;
    const double size = 1e6 + 3e7 * unit(random);
    double& y = pairs.y[k];
    double& x = pairs.x[k];
    switch (k % 8) {
      case 0:
      case 1: {
        const double angle = 6.283185307179586 * unit(random);
        y = size * std::sin(angle);
        x = size * std::cos(angle);
        break;
      }
      case 2: {
        const double tiny = size * std::ldexp(unit(random), -static_cast<int>(60 * unit(random)));
        const bool pole = unit(random) < 0.5;
        y = sy * (pole ? size : tiny);
        x = sx * (pole ? tiny : size);
        break;
      }
      case 3:
      case 4: {
        double ratio = std::floor(65.0 * unit(random)) / 64.0;
        if (k % 8 == 4) ratio = limits[static_cast<std::size_t>(4.0 * unit(random))];
        ratio = std::min(1.0, ratio + ratio * std::ldexp(unit(random) - 0.5, -48));
        const bool steep = unit(random) < 0.5;
        y = sy * (steep ? size : ratio * size);
        x = sx * (steep ? ratio * size : size);
        break;
      }
      case 5: {
        const double scale = std::ldexp(1.0, static_cast<int>(140.0 * unit(random)) - 70);
        y = sy * scale * unit(random);
        x = sx * scale * unit(random);
        break;
      }
      default:
        y = sy * size * unit(random);
        x = sx * size * unit(random);
        break;
    }
    if (k % 64 == 7) (unit(random) < 0.5 ? y : x) = specials[static_cast<std::size_t>(7.0 * unit(random))];
  }
  return pairs;
}

// The kernel's candidates with the rounding check's bound scaled by
// `scale`, the uncertain lanes from std::atan2; counts those lanes.
[[gnu::target("avx2,fma")]] std::size_t scaledLanes(const Pairs& pairs, double scale, std::vector<double>& angle) {
  std::size_t uncertainLanes = 0;
  angle.resize(pairs.y.size());
  for (std::size_t k = 0; k + 4 <= pairs.y.size(); k += 4) {
    int uncertain = 0;
    const __m256d y = _mm256_loadu_pd(pairs.y.data() + k), x = _mm256_loadu_pd(pairs.x.data() + k);
    _mm256_storeu_pd(angle.data() + k, atan2_kernel::atan2Candidates(y, x, scale, uncertain));
    for (int lane = 0; lane < 4; ++lane) {
      if ((uncertain >> lane) & 1) {
        angle[k + lane] = libraryAtan2(pairs.y[k + lane], pairs.x[k + lane]);
        ++uncertainLanes;
      }
    }
  }
  return uncertainLanes;
}

std::size_t mismatches(const Pairs& pairs, const std::vector<double>& angle) {
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < angle.size(); ++k) {
    if (bits(angle[k]) != bits(libraryAtan2(pairs.y[k], pairs.x[k]))) ++wrong;
  }
  return wrong;
}

TEST(VectorAtan2, IsTheLibrarysAtan2BitForBit) {
  std::printf("four-lane atan2: %s\n", vectorAtan2Active() ? "active" : "not active (std::atan2 throughout)");
  // An odd count, so that the array's tail goes through the lanes too.
  const Pairs pairs = randomPairs((1u << 21) + 3, 2026);
  std::vector<double> angle(pairs.y.size());
  atan2Array(pairs.y.data(), pairs.x.data(), angle.data(), angle.size());
  EXPECT_EQ(mismatches(pairs, angle), 0u);
}

// The check decides: without its bound the rounded double-double angles
// differ from the library's; with it they do not, and the lanes it sends
// to std::atan2 are a few in a hundred.
// On a processor with AVX2 and FMA, whether or not the start-up check let
// the lanes in: a kernel fault fails here, where the start-up check would
// only turn the lanes off.
TEST(VectorAtan2, TheRoundingCheckMakesTheLanesExact) {
  if (!processorHasAvx2Fma()) GTEST_SKIP() << "no AVX2 and FMA";
  const Pairs pairs = randomPairs(1u << 20, 36);
  std::vector<double> angle;
  const std::size_t uncertain = scaledLanes(pairs, 1.0, angle);
  EXPECT_EQ(mismatches(pairs, angle), 0u) << "the lanes differ from this C library's atan2";
  const std::size_t special = pairs.y.size() / 64;  // off the fast path at least
  std::printf("lanes sent to std::atan2: %zu of %zu (%zu with a special argument)\n", uncertain, pairs.y.size(),
              special);
  EXPECT_GT(uncertain, special);
  EXPECT_LT(uncertain, pairs.y.size() / 10);
  scaledLanes(pairs, 0.0, angle);
  const std::size_t unchecked = mismatches(pairs, angle);
  std::printf("without the check: %zu angles differ\n", unchecked);
  EXPECT_GT(unchecked, 0u);
}

}  // namespace
}  // namespace vprf::testing
