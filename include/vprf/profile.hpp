#pragma once
// The two-layer density profile of a fit (F2 layer and plasmasphere as two
// Chapman layers) evaluated on any heights.
//
// N(h) = NmF2 C(h; hmF2, H) + NT C(h; tH, Hp), with the Chapman layer shape
// C(h; hm, H) = exp(0.5 (1 - z - exp(-z))), z = (h - hm) / (0.5 H) (Chapman
// 1931, the alpha-Chapman layer of ionospheric physics texts), H = Hs above
// hmF2 and bottomsideRatio * Hs below it; NmF2 = 12400 foF2^2 electrons per
// cm^3 for foF2 in MHz (the plasma frequency relation N = 1.24e4 f^2); NT =
// NmF2 C(tH; hmF2, Hs), the F2 density at the transition height. Heights in
// km, meaningful from 85 to 20000 km.
#include <span>

namespace vprf {

// The parameters a profile is drawn from; FitResult carries them.
struct ProfileShape {
  double foF2 = 0.0;  // MHz
  double hmF2 = 0.0;  // km
  double hs = 0.0;    // km, topside scale height
  double tH = 0.0;    // km, transition height
  double hp = 0.0;    // km, plasmaspheric scale height
};

// Density in electrons per cm^3 at each height (km) into densities (same
// size): the values of the program's printed profile before formatting,
// floored at 1e-71. Below hmF2 the F2 layer uses bottomsideRatio * Hs.
// Throws std::invalid_argument for mismatched sizes or a non-finite value.
void density(const ProfileShape& shape, double bottomsideRatio, std::span<const double> heights,
             std::span<double> densities);

// The 343 heights (km) of the printed profile, 90 to 20000.
std::span<const double> printedHeights();

}  // namespace vprf
