// The four-lane exponential: glibc's table-driven exp (since 2.28) restated
// in AVX2 intrinsics, operation for operation as its FMA build computes it.
//
// For |x| in [2^-54, 512) the C library computes
//   k     = round(x·128/ln2)                 (via x·(128/ln2) + 1.5·2^52)
//   r     = x − k·(ln2/128)hi − k·(ln2/128)lo
//   2^(k/128) ~ scale·(1 + tail)             (table entry k mod 128, exponent from k)
//   tmp   = tail + r + r²·(C2 + r·C3) + r⁴·(C4 + r·C5)
//   exp x = scale + scale·tmp
// Its FMA build (chosen at load time on processors with FMA and AVX2) fuses,
// as its machine code shows: x·(128/ln2) + shift; both steps of r; C2 + r·C3;
// C4 + r·C5; (tail + r) + r²·(C2 + r·C3); that sum + r⁴·(C4 + r·C5); and
// scale + scale·tmp. r² and r⁴ = r²·r² are plain products and tail + r a
// plain sum. The kernel below does the same operations in the same order, so
// each lane rounds exactly as the scalar function does. Every other argument
// (tiny, 512 or more in magnitude, infinite, NaN) takes the scalar function.
#include "model/vector_exp.hpp"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/exp_kernel.hpp"

namespace vprf {

namespace {

using namespace exp_kernel;

__attribute__((target("avx2,fma"))) void expArrayVector(const double* x, double* y, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, exactExp4(_mm256_loadu_pd(x + i)));
  if (i < n) {
    // The last one to three values go through the same kernel, padded with 1.
    alignas(32) double args[4] = {1.0, 1.0, 1.0, 1.0};
    alignas(32) double results[4];
    for (std::size_t j = i; j < n; ++j) args[j - i] = x[j];
    _mm256_store_pd(results, exactExp4(_mm256_load_pd(args)));
    for (std::size_t j = i; j < n; ++j) y[j] = results[j - i];
  }
}

// std::exp as the program calls it at run time: the argument is read through
// a volatile so that the compiler cannot evaluate a known argument at build
// time with its own correctly rounded exp, which may differ from the library.
double libraryExp(double x) {
  volatile double argument = x;
  return std::exp(argument);
}

// The start-up comparison: about four thousand arguments, dense over −50..50
// (where the exponents of the profile shapes lie), spread over −800..800,
// exact halves, values on and one ulp either side of the points where
// x·128/ln2 rounds to the next k, values where r is zero, and random bit
// patterns (which reach the scalar lanes: zero, tiny, huge, infinite, NaN).
constexpr std::size_t kCheckBlock = 256;
constexpr std::size_t kCheckBlocks = 16;

double checkArgument(std::size_t block, std::size_t j, std::uint64_t& random) {
  const double t = static_cast<double>(j);
  if (block < 8) {
    const double u = static_cast<double>(block * kCheckBlock + j) + 0.318309886;
    return -50.0 + u * (100.0 / (8 * kCheckBlock));
  }
  if (block < 10) {
    return -800.0 + (static_cast<double>((block - 8) * kCheckBlock + j) + 0.5) * (1600.0 / (2 * kCheckBlock));
  }
  if (block == 10) return (t - 128.0) * 0.5;
  if (block < 15) {
    // 256 values of k from −11 008 to 10 922 in steps of 86 (x within about
    // ±60), four arguments each.
    const double k = (static_cast<double>(((block - 11) * kCheckBlock + j) / 4) - 128.0) * 86.0;
    const double half = (k + 0.5) / kInvLn2N;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double ln2N = 0x1.62e42fefa39efp-8;  // ln2/128
    switch (j % 4) {
      case 0: return std::nextafter(half, -inf);
      case 1: return half;
      case 2: return std::nextafter(half, inf);
      default: return k * ln2N;
    }
  }
  random = random * 6364136223846793005ULL + 1442695040888963407ULL;
  return std::bit_cast<double>(random ^ (random >> 29));
}

// Arguments in −50..50 and −512..512 whose exp comes out one ulp different
// when the C library's multiply-adds are not fused. Found by comparing this
// kernel with the library's build without FMA (chosen when the FMA and AVX2
// capabilities are masked through GLIBC_TUNABLES); each of them differed
// there, so a library that computes without fusing fails the check.
constexpr std::array<double, 64> kFusionWitnesses{
    -0x1.9d5a50aeee637p+4, -0x1.740753f6355a8p+2, -0x1.8fd3d8666ba7p+4,
    -0x1.e4079df7546a8p+2, -0x1.35fc7a0c49094p+4, 0x1.326f0328784f6p+5,
    -0x1.fee4c77ddf9ep+4, 0x1.a4425d0c521fp+4, 0x1.666dbba3de532p+5,
    0x1.80391041d39b8p+3, -0x1.0746129a732bp+4, -0x1.598c88c4bde94p+5,
    0x1.e9242c4222578p+4, -0x1.4a37d696b0282p+5, -0x1.e218beeb3241p+4,
    -0x1.94870e27d1ccp+3, -0x1.657e99e5f5c1cp+5, 0x1.fae3c658e186cp+4,
    0x1.5b603b43594dap+5, 0x1.f4b68fc235018p+3, 0x1.a161900b7907p+3,
    0x1.75826667cebf4p+3, -0x1.661ff57e2f665p+4, -0x1.51d07bfc7734cp+3,
    -0x1.3e01dbbd753c3p+5, 0x1.039fe87ab641p+4, -0x1.20a54e0fb7a78p+2,
    -0x1.911420b692c7cp+3, -0x1.1fef99e0828ecp+3, -0x1.ea45d034b9bap+3,
    0x1.8f287118c64eep+5, -0x1.8be5bfe64b21cp+3, 0x1.2500b23096f5p+5,
    -0x1.f3b0c738e2371p+8, -0x1.98a0087e092ap+7, 0x1.bc75432b19e48p+7,
    0x1.77d330fc5f4ep+8, 0x1.4b3d72f89dep+8, -0x1.3aedb025f6182p+8,
    -0x1.1ab857e2dc998p+8, 0x1.f9a4dec079a2p+4, 0x1.619dafeae401p+6,
    0x1.abfff51a920b2p+8, -0x1.d48580da642cp+3, 0x1.12acee8b6547p+6,
    -0x1.75f8b23284206p+8, 0x1.e068613b4fd3p+7, 0x1.3314f64ad5712p+8,
    -0x1.8908831e1062p+8, 0x1.3992fb78cad2ap+8, -0x1.9a519d42f4eaap+8,
    0x1.5eccaa3c0c6fap+8, -0x1.ec75da68f27b2p+8, 0x1.e45c40be177ccp+8,
    -0x1.6b89e360d0fep+8, -0x1.19212d5abdecep+7, 0x1.f812fd6cf5d4p+7,
    -0x1.c171f57572da7p+8, -0x1.63b796a39230cp+8, 0x1.72764bce0ac3p+5,
    -0x1.86ba28ac7f6c4p+8, -0x1.e354eebfc71bap+8, -0x1.864b2d5fc39bp+8,
    -0x1.ab597c0daffc9p+8,
};

// True when expArrayVector(x[0..n-1]) equals std::exp of each, bit for bit.
bool agreesWithLibrary(const double* x, std::size_t n) {
  std::array<double, kCheckBlock> y{};
  expArrayVector(x, y.data(), n);
  for (std::size_t j = 0; j < n; ++j) {
    if (std::bit_cast<std::uint64_t>(y[j]) != std::bit_cast<std::uint64_t>(libraryExp(x[j]))) return false;
  }
  return true;
}

bool vectorPathMatchesLibrary() {
  std::uint64_t random = 0x9e3779b97f4a7c15ULL;
  for (std::size_t block = 0; block < kCheckBlocks; ++block) {
    std::array<double, kCheckBlock> x{};
    for (std::size_t j = 0; j < kCheckBlock; ++j) x[j] = checkArgument(block, j, random);
    // Odd lengths so that the tail of the array is checked too.
    if (!agreesWithLibrary(x.data(), kCheckBlock - block % 4)) return false;
  }
  return agreesWithLibrary(kFusionWitnesses.data(), kFusionWitnesses.size());
}

}  // namespace

bool processorHasAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool vectorExpActive() {
  static const bool active = processorHasAvx2Fma() && vectorPathMatchesLibrary();
  return active;
}

void expArray(const double* x, double* y, std::size_t n) {
  if (vectorExpActive()) {
    expArrayVector(x, y, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) y[i] = std::exp(x[i]);
}

}  // namespace vprf
