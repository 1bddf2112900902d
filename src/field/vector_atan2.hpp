#pragma once
// atan2 of whole arrays, four values at a time, giving exactly the bits of
// the C library's scalar std::atan2.
//
// The geodetic latitude and longitude of every integration node of a slant
// TEC are two atan2, and the nodes must keep the bits of the one-node
// conversion. The four lanes compute each angle in double-double and keep
// the rounded angle only where it is certain to be the C library's (see
// atan2_kernel.hpp); they are used only when the processor has AVX2 and FMA
// and a start-up check found them bit-identical to std::atan2. Otherwise,
// and for every lane they cannot certify, std::atan2 is called.
#include <cstddef>

namespace vprf {

// angle[i] = std::atan2(y[i], x[i]) for i < n, bit for bit. Allocates
// nothing; safe to call from several threads at once.
void atan2Array(const double* y, const double* x, double* angle, std::size_t n);

// True when the four-lane atan2 is used (the processor has AVX2 and FMA and
// the start-up comparison with std::atan2 found every result identical).
bool vectorAtan2Active();

}  // namespace vprf
