#pragma once
// The four-lane kernel of atan2: each lane gives the bits of the C library's
// std::atan2. That function rounds a double-double angle whose error its
// authors bound (up to 1.3e-17 of the angle), so it returns the correctly
// rounded angle wherever the exact angle lies farther than that from every
// midpoint between two doubles. The kernel computes the angle in
// double-double with a proven error bound of its own (docs/field.md, "The
// angles on four lanes") and keeps a lane's rounded angle only where the sum
// of both bounds keeps the exact angle away from every midpoint, so that
// both round alike; every other lane (zero, subnormal, huge, infinite or NaN
// arguments, and the angles near a midpoint) takes std::atan2. Only for
// translation units that check vectorAtan2Active() before calling it.
#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vprf::atan2_kernel {

// atan(i/64) for i = 0..64 as pairs (hi, lo): hi the nearest double, lo the
// nearest double to the rest. Made with Python's mpmath at 300 bits:
//   v = atan(mpf(i) / 64); hi = float(v); lo = float(v - hi)
alignas(64) inline constexpr std::array<double, 130> kAtanTable{
    0x0.0p+0, 0x0.0p+0, 0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61,
    0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60, 0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63,
    0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60, 0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58,
    0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58, 0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58,
    0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59, 0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59,
    0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57, 0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58,
    0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58, 0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59,
    0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61, 0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57,
    0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57, 0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56,
    0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57, 0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56,
    0x1.362773707ebccp-2, -0x1.963a544b672d8p-57, 0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56,
    0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57, 0x1.614840309cfe2p-2, -0x1.a725715711f00p-56,
    0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56, 0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56,
    0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56, 0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56,
    0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56, 0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56,
    0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56, 0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56,
    0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56, 0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56,
    0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57, 0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55,
    0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56, 0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58,
    0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58, 0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55,
    0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58, 0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57,
    0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56, 0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55,
    0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55, 0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55,
    0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56, 0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56,
    0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56, 0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55,
    0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55, 0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56,
    0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57, 0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57,
    0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56, 0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55,
    0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56, 0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59,
    0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55, 0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55,
    0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56, 0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57,
    0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55, 0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56,
    0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55,
};

// pi and pi/2 as (hi, lo) pairs, the same way.
inline constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
inline constexpr double kHalfPiHi = 0x1.921fb54442d18p+0, kHalfPiLo = 0x1.1a62633145c07p-54;

// The bound of the double-double angle's error, relative to the rounded
// angle (docs/field.md): 2^-64.4 proven, 2^-63 used.
inline constexpr double kKernelBound = 0x1p-63;

// The fast path's range of |y| and |x|, where the exact products neither
// underflow nor overflow.
inline constexpr double kSmallestFast = 0x1p-60, kLargestFast = 0x1p60;

// The bound on the distance from the angle to the nearest midpoint that
// makes both the kernel's and the C library's rounding certain, relative
// to the angle: kKernelBound plus the library's bound on the error of its
// angle before the rounding, with a margin of 10 %. The library's bounds
// are per range of t = min/max(|y|, |x|) where x > 0 and |y| <= |x|
// (`plain`: 0.938e-18 below 1/16, 1.301e-17 below 1/4, 4.008e-18 below 1/2,
// 1.562e-18 below 3/4, 1.009e-18 up to 1); elsewhere its absolute bound near
// pi/2 and pi (1.416e-18) over the smallest such angle, pi/4.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d relativeBound(const __m256d& t, const __m256d& plain) {
  __m256d bound = _mm256_set1_pd(kKernelBound + 1.11e-18);
  bound = _mm256_blendv_pd(bound, _mm256_set1_pd(kKernelBound + 1.72e-18),
                           _mm256_cmp_pd(t, _mm256_set1_pd(0.75), _CMP_LT_OQ));
  bound = _mm256_blendv_pd(bound, _mm256_set1_pd(kKernelBound + 4.41e-18),
                           _mm256_cmp_pd(t, _mm256_set1_pd(0.5), _CMP_LT_OQ));
  bound = _mm256_blendv_pd(bound, _mm256_set1_pd(kKernelBound + 1.44e-17),
                           _mm256_cmp_pd(t, _mm256_set1_pd(0.25), _CMP_LT_OQ));
  bound = _mm256_blendv_pd(bound, _mm256_set1_pd(kKernelBound + 1.04e-18),
                           _mm256_cmp_pd(t, _mm256_set1_pd(0.0625), _CMP_LT_OQ));
  return _mm256_blendv_pd(_mm256_set1_pd(kKernelBound + 1.99e-18), bound, plain);
}

// The two stages of the four-lane atan2, each with one division. Callers
// with many groups of four run the first stage over all of them, then the
// second, so that the groups' long chains of dependent operations overlap.

// What the first stage leaves: r = (nHi + nLo)/(dHi + dLo), the table entry
// (twice the index of c, as 64-bit integers), the quadrant (|angle| = base
// ± (atan c + atan r), `flip` the sign bit of the minus), y's sign, and the
// relative bound of the rounding check (NaN off the fast path).
struct Reduced {
  __m256d nHi, nLo, dHi, dLo, baseHi, baseLo, flip, sign, bound;
  alignas(32) std::int64_t at[4];
};

[[gnu::always_inline, gnu::target("avx2,fma")]] inline void atan2Reduce(const __m256d& y, const __m256d& x,
                                                                         Reduced& reduced) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d ax = _mm256_andnot_pd(signBit, x), ay = _mm256_andnot_pd(signBit, y);
  // t = n/d in [0, 1] with n, d the smaller and larger of |y|, |x|; c =
  // i/64 nearest to t. Lanes off the fast path may hold anything here, NaN
  // included: the table's index is clamped (a NaN becomes 0).
  const __m256d swap = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
  const __m256d n = _mm256_blendv_pd(ay, ax, swap), d = _mm256_blendv_pd(ax, ay, swap);
  const __m256d t = _mm256_div_pd(n, d);
  const __m256d index =
      _mm256_round_pd(_mm256_mul_pd(t, _mm256_set1_pd(64.0)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d c = _mm256_mul_pd(index, _mm256_set1_pd(1.0 / 64.0));
  const __m256d entry =
      _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(index, index), _mm256_setzero_pd()), _mm256_set1_pd(128.0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(reduced.at), _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(entry)));

  // atan(n/d) = atan c + atan r with r = (n - c d)/(d + c n), |r| <= 1/128.
  // The numerator as nHi + nLo: c d = p + pe exactly (a fused
  // multiply-add gives pe), and n - p is exact, p lying within [n/2, 2n]
  // where c > 0. The denominator as dHi + dLo: c n = q + qe, d + q a fast
  // two-sum.
  const __m256d p = _mm256_mul_pd(c, d);
  reduced.nHi = _mm256_sub_pd(n, p);
  reduced.nLo = _mm256_sub_pd(_mm256_setzero_pd(), _mm256_fmsub_pd(c, d, p));
  const __m256d q = _mm256_mul_pd(c, n);
  reduced.dHi = _mm256_add_pd(d, q);
  reduced.dLo = _mm256_add_pd(_mm256_sub_pd(q, _mm256_sub_pd(reduced.dHi, d)), _mm256_fmsub_pd(c, n, q));

  // The quadrant: base 0 (x > 0, |y| <= |x|), pi/2 (|y| > |x|) or pi (x < 0,
  // |y| <= |x|), the sign minus when exactly one of |y| > |x| and x < 0
  // holds.
  const __m256d west = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ);
  reduced.flip = _mm256_and_pd(_mm256_xor_pd(swap, west), signBit);
  reduced.baseHi = _mm256_blendv_pd(_mm256_and_pd(west, _mm256_set1_pd(kPiHi)), _mm256_set1_pd(kHalfPiHi), swap);
  reduced.baseLo = _mm256_blendv_pd(_mm256_and_pd(west, _mm256_set1_pd(kPiLo)), _mm256_set1_pd(kHalfPiLo), swap);
  reduced.sign = _mm256_and_pd(y, signBit);
  // The fast path: 2^-60 <= n, d <= 2^60 (false for NaN).
  const __m256d fast = _mm256_and_pd(_mm256_cmp_pd(n, _mm256_set1_pd(kSmallestFast), _CMP_GE_OQ),
                                     _mm256_cmp_pd(d, _mm256_set1_pd(kLargestFast), _CMP_LE_OQ));
  const __m256d plain = _mm256_andnot_pd(_mm256_or_pd(swap, west), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
  reduced.bound = _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::quiet_NaN()),
                                   relativeBound(t, plain), fast);
}

// The second stage: the correctly rounded angles, with the lanes whose
// rounding the bound cannot certify, or that lie off the fast path, flagged
// in `uncertain` (bit i for lane i) and holding meaningless values. `scale`
// multiplies the bound (1; the tests pass smaller ones to show that the
// check matters).
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d atan2Finish(const Reduced& reduced, double scale,
                                                                            int& uncertain) {
  // r as rHi + rLo, one division.
  const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), reduced.dHi);
  const __m256d rHi = _mm256_mul_pd(reduced.nHi, inverse);
  const __m256d rLo =
      _mm256_mul_pd(_mm256_add_pd(_mm256_fnmadd_pd(rHi, reduced.dHi, reduced.nHi),
                                  _mm256_sub_pd(reduced.nLo, _mm256_mul_pd(rHi, reduced.dLo))),
                    inverse);

  // atan r - r = r^3 (-1/3 + r^2/5 - r^4/7 + r^6/9) from rHi alone.
  const __m256d r2 = _mm256_mul_pd(rHi, rHi);
  __m256d h = _mm256_add_pd(_mm256_set1_pd(-1.0 / 7.0), _mm256_mul_pd(r2, _mm256_set1_pd(1.0 / 9.0)));
  h = _mm256_add_pd(_mm256_set1_pd(1.0 / 5.0), _mm256_mul_pd(r2, h));
  h = _mm256_add_pd(_mm256_set1_pd(-1.0 / 3.0), _mm256_mul_pd(r2, h));
  const __m256d cube = _mm256_mul_pd(_mm256_mul_pd(r2, rHi), h);

  // atan c + atan r as sHi + sLo (a fast two-sum: |r| < atan c unless c = 0).
  const std::int64_t* at = reduced.at;
  const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(kAtanTable.data() + at[0])),
                                            _mm_load_pd(kAtanTable.data() + at[2]), 1);
  const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(kAtanTable.data() + at[1])),
                                           _mm_load_pd(kAtanTable.data() + at[3]), 1);
  const __m256d atanC = _mm256_unpacklo_pd(even, odd), atanCLo = _mm256_unpackhi_pd(even, odd);
  const __m256d sHi = _mm256_add_pd(atanC, rHi);
  const __m256d sLo = _mm256_add_pd(_mm256_sub_pd(rHi, _mm256_sub_pd(sHi, atanC)),
                                    _mm256_add_pd(atanCLo, _mm256_add_pd(rLo, cube)));

  // |angle| = base ± (sHi + sLo); |base| >= |sHi| where base is not zero,
  // so base + sHi is a fast two-sum.
  const __m256d angleHi = _mm256_xor_pd(sHi, reduced.flip), angleLo = _mm256_xor_pd(sLo, reduced.flip);
  const __m256d uHi = _mm256_add_pd(reduced.baseHi, angleHi);
  const __m256d uLo = _mm256_add_pd(_mm256_sub_pd(angleHi, _mm256_sub_pd(uHi, reduced.baseHi)),
                                    _mm256_add_pd(reduced.baseLo, angleLo));
  const __m256d v = _mm256_add_pd(uHi, uLo);
  const __m256d rest = _mm256_sub_pd(uLo, _mm256_sub_pd(v, uHi));  // v + rest = uHi + uLo exactly

  // The rounding is certain when the exact angle, within bound·v of
  // v + rest, stays strictly inside the gaps halfway to v's neighbours:
  // |rest| + bound·v < ulp(v)/2, with v not a power of two (below which the
  // gap is half as wide).
  const __m256d power = _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000)));
  const __m256d halfUlp = _mm256_mul_pd(power, _mm256_set1_pd(0x1p-53));
  const __m256d error = _mm256_mul_pd(_mm256_mul_pd(v, _mm256_set1_pd(scale)), reduced.bound);
  const __m256d inside = _mm256_and_pd(
      _mm256_cmp_pd(_mm256_add_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), rest), error), halfUlp, _CMP_LT_OQ),
      _mm256_cmp_pd(v, power, _CMP_NEQ_OQ));
  uncertain = 0xf & ~_mm256_movemask_pd(inside);
  return _mm256_or_pd(v, reduced.sign);
}

// Both stages on one group of four.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d atan2Candidates(const __m256d& y, const __m256d& x,
                                                                                double scale, int& uncertain) {
  Reduced reduced;
  atan2Reduce(y, x, reduced);
  return atan2Finish(reduced, scale, uncertain);
}

// atan2 of four lanes, each exactly std::atan2 of its y and x.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d exactAtan2(const __m256d& y, const __m256d& x) {
  int uncertain = 0;
  const __m256d angle = atan2Candidates(y, x, 1.0, uncertain);
  if (uncertain == 0) return angle;
  alignas(32) double ys[4], xs[4], angles[4];
  _mm256_store_pd(ys, y);
  _mm256_store_pd(xs, x);
  _mm256_store_pd(angles, angle);
  for (int lane = 0; lane < 4; ++lane) {
    if ((uncertain >> lane) & 1) angles[lane] = std::atan2(ys[lane], xs[lane]);
  }
  return _mm256_load_pd(angles);
}

}  // namespace vprf::atan2_kernel
