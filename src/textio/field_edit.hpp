#pragma once
// The characters of one output field of the format notation: Iw.m, Fw.d and
// Ew.d with a scale factor. Each function appends exactly w characters to
// the record: the field right-aligned with blanks, or w asterisks when it
// does not fit. Rounding is to the nearest decimal, exact halves to even.
#include <cstdint>
#include <string>

namespace vprf {

// Iw.m (m < 0 for plain Iw): at least m digits, a minus sign for negative
// values; Iw.0 of 0 is w blanks. w >= 1.
void editInteger(std::string& record, std::int32_t value, int w, int m);

// Fw.d with scale factor k: the value times 10^k (exactly), d digits after
// the point, a "0" before the point only when there is room. w >= 1, d >= 0.
void editFixed(std::string& record, double value, int w, int d, int k);

// Ew.d with scale factor k: k <= 0 gives 0.(-k zeros)(d+k digits), k > 0
// gives k digits, the point and d-k+1 digits; exponent "E+dd" up to 99 in
// magnitude, "+ddd" up to 999. A k outside -d < k < d+2 gives asterisks.
void editExponent(std::string& record, double value, int w, int d, int k);

}  // namespace vprf
