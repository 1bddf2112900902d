#pragma once
// The exponential of a whole array, four values at a time, giving exactly the
// bits of the C library's scalar std::exp.
//
// The profile shapes call exp over every height of every trial, and the
// results must agree digit for digit with builds that call std::exp one value
// at a time. So the four-lane path repeats the C library's own algorithm
// (glibc's table-driven exp: 128 table entries of 2^(k/128), a degree-5
// polynomial, the multiply-adds fused exactly where its FMA build fuses them)
// and is used only when the processor has AVX2 and FMA and a start-up check
// found it bit-identical to std::exp. Otherwise, and for arguments outside the
// table path (|x| >= 512, |x| < 2^-54, infinities, NaN), std::exp is called.
#include <cstddef>

namespace vprf {

// y[i] = std::exp(x[i]) for i < n, bit for bit. x and y may be the same array;
// other overlaps are not allowed. Allocates nothing; safe to call from several
// threads at once.
void expArray(const double* x, double* y, std::size_t n);

// True when the processor has AVX2 and FMA, the instruction sets of the
// four-lane kernels.
bool processorHasAvx2Fma();

// True when expArray runs the four-lane path (the processor has AVX2 and FMA
// and the start-up comparison with std::exp found every result identical),
// false when it loops over std::exp.
bool vectorExpActive();

}  // namespace vprf
