#pragma once
// The two-layer Chapman profile: the layer shape, the parameters of a
// profile and its density, the fit's height grid and the trapezoid weights
// its content is integrated with. The library's profile functions
// (vprf/profile.hpp) are these.
#include <array>
#include <cmath>
#include <cstddef>

#include <vprf/fit.hpp>
#include <vprf/profile.hpp>

namespace vprf {

// chapmanShape with the offset h - hm (km) and half the scale height (km):
// exp(0.5 (1 - z - exp(-z))), z = offset / halfScaleHeight.
// Above z = 40 exp(-z) < 4.3e-18 lies below half an ulp of 1 - z (|1 - z| >= 39,
// ulp >= 7.1e-15), so subtracting it cannot change the difference: the
// exponential is skipped there and the result stays bit-identical.
inline constexpr double kTailNegligible = 40.0;
inline double chapmanShapeAt(double offset, double halfScaleHeight) {
  const double z = offset / halfScaleHeight;
  const double tail = z > kTailNegligible ? 0.0 : std::exp(-z);
  return std::exp(0.5 * (1.0 - z - tail));
}

// Layer shape exp(0.5 (1 - z - exp(-z))), z = (h - hm) / (0.5 H); 1 at h = hm.
double chapmanShape(double h, double hm, double scaleHeight);

// Parameters of a two-layer profile: its shape (foF2, hmF2, Hs, tH, Hp)
// and nT = nmF2 * chapmanShape(tH, hmF2, hs), the F2 density at the
// transition height; nmF2 = 12400 foF2^2. The shape is the one struct the
// profile's values travel in: a point, a sounding's parameters and a
// station table's row carry it too.
struct ProfileParameters : ProfileShape {
  double nT = 0.0;  // electrons per cm^3
  double nmF2() const { return 12400.0 * (foF2 * foF2); }
};
// Makes the parameters with nT derived from foF2, hmF2, Hs and tH.
ProfileParameters makeProfileParameters(const ProfileShape& shape);
ProfileParameters makeProfileParameters(double foF2, double hmF2, double hs, double tH, double hp);
// The fitted profile's parameters.
inline ProfileParameters profileParameters(const FitResult& fit) {
  return {{fit.foF2, fit.hmF2, fit.hs, fit.tH, fit.hp}, fit.nT};
}

// Two-layer density (electrons per cm^3) at height h (km); below hmF2 the F2
// layer uses bottomsideRatio * Hs.
double profileDensity(double h, const ProfileParameters& p, double bottomsideRatio);

// profileDensity floored at 1e-71, as the record line and the printed
// profile list it.
double flooredDensity(double h, const ProfileParameters& p, double bottomsideRatio);

// The 344 heights (km) of the fit, 85 to 20000; the printed profile lists
// them from the second one, 90 km, on (printedHeights, vprf/profile.hpp).
inline constexpr int kHeightGridSize = 344;
const std::array<double, kHeightGridSize>& heightGrid();

// Positions in the height grid: the index of its first height above x (as
// std::upper_bound gives it) and of its first height at or above x
// (std::lower_bound), 0..344, by a table lookup and a step or two.
std::size_t gridIndexAbove(double x);
std::size_t gridIndexAtOrAbove(double x);

// Trapezoid weights of the height grid times two: H(2) - H(1) at the bottom,
// H(i+1) - H(i-1) inside, H(344) - H(343) at the top.
std::array<double, kHeightGridSize> trapezoidWeights();

// A content (the height integral of the density) in km cm^-3 is this many
// electrons per m^2.
inline constexpr double kContentToElectronsPerM2 = 1e9;

}  // namespace vprf
