#include "model/vector_exp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vprf {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// std::exp as the program calls it at run time; the volatile keeps the
// compiler from folding a known argument with its own exp.
double libraryExp(double x) {
  volatile double argument = x;
  return std::exp(argument);
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string describe(double x) {
  char text[80];
  std::snprintf(text, sizeof text, "%a (%.17g)", x, x);
  return text;
}

void noteWhichPath() {
  if (!vectorExpActive()) {
    std::printf("note: the four-lane exp is not active on this machine; checking the std::exp loop\n");
  }
}

// Arguments that leave the table path or sit on its edges, results that
// overflow, underflow or are subnormal, and the table path's own extremes.
const std::array<double, 34> kSpecialArguments{
    0.0, -0.0, 0x1p-60, -0x1p-60, 0x1p-54, -0x1p-54, 0x1.fffffffffffffp-55, -0x1.fffffffffffffp-55,
    std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
    511.9, -511.9, 0x1.fffffffffffffp8, -0x1.fffffffffffffp8, 512.0, -512.0,
    709.78, 709.79, -709.78, -709.79, 745.2, -745.2, -745.13, -708.5, -740.0,  // -708.5 .. -745.13: subnormal
    1000.0, -1000.0, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), kInf, -kInf,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), 1e-300};

TEST(VectorExpTest, SpecialArgumentsInEveryLaneMatchTheLibrary) {
  noteWhichPath();
  // Each argument alone, then in each of four lanes among ordinary values.
  for (double s : kSpecialArguments) {
    double y = 0.0;
    expArray(&s, &y, 1);
    EXPECT_EQ(bits(y), bits(libraryExp(s))) << describe(s);
    for (int lane = 0; lane < 4; ++lane) {
      std::array<double, 4> x{-3.25, 0.75, 17.5, -40.125};
      x[lane] = s;
      std::array<double, 4> out{};
      expArray(x.data(), out.data(), 4);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bits(out[i]), bits(libraryExp(x[i]))) << "lane " << lane << ": " << describe(x[i]);
      }
    }
  }
}

TEST(VectorExpTest, EveryLengthUpToNineWritesExactlyItsValuesAlsoInPlace) {
  const std::array<double, 9> args{-49.7, 0.3, 600.0, -2.5, 1e-20, 12.0, -745.2, 0.693147, -0.0};
  constexpr double sentinel = -123.0;
  for (std::size_t n = 0; n <= args.size(); ++n) {
    std::array<double, 10> out;
    out.fill(sentinel);
    expArray(args.data(), out.data(), n);
    std::array<double, 10> inPlace;
    inPlace.fill(sentinel);
    std::copy(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(n), inPlace.begin());
    expArray(inPlace.data(), inPlace.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(bits(out[i]), bits(libraryExp(args[i]))) << "n " << n << " i " << i;
      EXPECT_EQ(bits(inPlace[i]), bits(libraryExp(args[i]))) << "in place, n " << n << " i " << i;
    }
    EXPECT_EQ(out[n], sentinel) << "n " << n;
    EXPECT_EQ(inPlace[n], sentinel) << "in place, n " << n;
  }
}

// Arguments next to the points where x·128/ln2 is k + 1/2: the C library
// forms k from x·(128/ln2) + 1.5·2^52 in one fused operation, and here the
// product rounded on its own would land on the other k. Only a fused product
// gives the library's bits for many of them.
TEST(VectorExpTest, ArgumentsWhereTheFusedProductDecidesTheTableIndexMatchTheLibrary) {
  constexpr double invLn2N = 0x1.71547652b82fep7, shift = 0x1.8p52;
  std::vector<double> x;
  for (int k = -94'000; k < 94'000; ++k) {  // |x| < 512
    double below = (k + 0.5) / invLn2N, above = below;
    for (int step = 0; step < 4; ++step) {
      for (double v : {below, above}) {
        if (std::fma(v, invLn2N, shift) != v * invLn2N + shift) x.push_back(v);
      }
      below = std::nextafter(below, -kInf);
      above = std::nextafter(above, kInf);
    }
  }
  ASSERT_GT(x.size(), 10'000u);
  std::vector<double> y(x.size());
  expArray(x.data(), y.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(bits(y[i]), bits(std::exp(x[i]))) << describe(x[i]);
  }
}

// Compares expArray with std::exp on `count` arguments from `draw`, a block at
// a time; returns the number compared and reports the first mismatch.
std::uint64_t compareOnRandomArguments(const char* name, std::uint64_t count,
                                       const std::function<double(std::mt19937_64&)>& draw) {
  constexpr std::size_t block = 4096;
  std::mt19937_64 rng(0x5eed0000u + count);
  std::vector<double> x(block), y(block);
  std::uint64_t done = 0;
  while (done < count) {
    for (double& v : x) v = draw(rng);
    // Odd lengths now and then, so that tails are compared too.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block - (done / block) % 4, count - done));
    expArray(x.data(), y.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const double want = std::exp(x[i]);
      if (bits(y[i]) != bits(want)) {
        ADD_FAILURE() << name << ": first mismatch after " << done + i << " arguments: exp(" << describe(x[i])
                      << ") gave " << describe(y[i]) << ", std::exp " << describe(want);
        return done + i;
      }
    }
    done += n;
  }
  return done;
}

TEST(VectorExpTest, HundredMillionRandomArgumentsMatchTheLibrary) {
  noteWhichPath();
#ifdef __OPTIMIZE__
  constexpr std::uint64_t perDistribution = 25'000'000;
#else
  // Unoptimised (sanitizer) builds compare a tenth as many.
  constexpr std::uint64_t perDistribution = 2'500'000;
#endif
  std::uniform_real_distribution<double> profile(-50.0, 50.0);
  std::uniform_real_distribution<double> wide(-800.0, 800.0);
  std::uint64_t compared = 0;
  compared += compareOnRandomArguments("uniform in -50..50", perDistribution,
                                       [&](std::mt19937_64& r) { return profile(r); });
  compared += compareOnRandomArguments("uniform in -800..800", perDistribution,
                                       [&](std::mt19937_64& r) { return wide(r); });
  compared += compareOnRandomArguments("random bit patterns", perDistribution,
                                       [](std::mt19937_64& r) { return std::bit_cast<double>(r()); });
  // Every magnitude of the table path, 2^-54 <= |x| < 512, either sign.
  compared += compareOnRandomArguments("random bits of the table path's magnitudes", perDistribution,
                                       [](std::mt19937_64& r) {
                                         const std::uint64_t v = r();
                                         const std::uint64_t exponent = 0x3c9 + (v >> 52) % (0x408 - 0x3c9);
                                         return std::bit_cast<double>((v & 0x800fffffffffffffULL) | exponent << 52);
                                       });
  std::printf("compared %llu arguments (%s)\n", static_cast<unsigned long long>(compared),
              vectorExpActive() ? "four-lane exp" : "std::exp loop");
  EXPECT_EQ(compared, 4 * perDistribution);
}

}  // namespace
}  // namespace vprf
