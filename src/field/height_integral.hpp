#pragma once
// Height integrals of the profiles: the breaks that adapt the integration
// to a profile's two layers, the Gauss-Legendre rule over the pieces
// between them, and the vertical TEC of the field with its part above
// 1000 km.
//
// Each Chapman layer of width H (half width L = H/2, separately below and
// above the peak) gets breaks at its peak and at reduced heights z = (h -
// peak)/L of 1 to 4 below and 1 to 36 above it, closer near the peak where
// the shape bends; beyond z = 36 a layer holds less than 1e-8 of its
// content, below z = -4 less than 1e-10. Breaks of the two layers closer
// than 0.6 L of the F2 topside are merged. With five Gauss-Legendre nodes
// per piece the vertical TEC of a profile agrees with the same rule on
// pieces cut 16 times finer to 1e-7 over profiles across the fit's range
// (a slant TEC to 4e-5); five nodes rather than more keep the slant TEC of
// many rays fast, where each node costs a geodetic conversion.
#include <cstddef>
#include <vector>

#include "field/stack_field.hpp"

namespace vprf {

// Height (km) above which the content counts as plasmaspheric.
inline constexpr double kPlasmasphereBase = 1000.0;
// Electrons per cm^3 times km to TEC units (1e16 electrons per m^2).
inline constexpr double kContentToTec = 1e9 * 1e-16;

// TEC in TEC units of a path and the part of it above 1000 km.
struct TecSplit {
  double total = 0.0;
  double above1000km = 0.0;
};

// The ascending heights (km) that cut [bottom, top] into pieces for a
// profile: bottom, the layers' breaks inside, 1000 km when inside, top.
void profileBreaks(const ProfileParameters& parameters, double bottomsideRatio, double bottom, double top,
                   std::vector<double>& breaks);

// Nodes and weights of the five-point Gauss-Legendre rule on [-1, 1].
inline constexpr std::size_t kGaussNodes = 5;
struct GaussRule {
  double node[kGaussNodes];
  double weight[kGaussNodes];
};
inline const GaussRule& gaussRule() {
  static constexpr GaussRule rule{
      {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831, 0.9061798459386640},
      {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665, 0.2369268850561891}};
  return rule;
}

// Part `part` of [a, b] cut into `split` equal parts: its middle and half
// width; its nodes middle + half node[k].
struct GaussPart {
  double middle = 0.0, half = 0.0;
  double node(std::size_t k) const { return middle + half * gaussRule().node[k]; }
  // The part's integral from f at its nodes: half sum weight[k] f[k], in order.
  double integral(const double f[kGaussNodes]) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < kGaussNodes; ++k) sum += gaussRule().weight[k] * f[k];
    return half * sum;
  }
};
inline GaussPart gaussPart(double a, double b, std::size_t split, std::size_t part) {
  const double lo = part == 0 ? a : a + (b - a) * static_cast<double>(part) / static_cast<double>(split);
  const double hi = part + 1 == split ? b : a + (b - a) * static_cast<double>(part + 1) / static_cast<double>(split);
  return {0.5 * (lo + hi), 0.5 * (hi - lo)};
}

// The integral of f over [a, b], each piece cut into `split` equal parts,
// the five-point rule on each, summed in order from a.
template <class F>
double gaussIntegral(double a, double b, std::size_t split, const F& f) {
  double sum = 0.0;
  for (std::size_t part = 0; part < split; ++part) {
    const GaussPart g = gaussPart(a, b, split, part);
    double values[kGaussNodes];
    for (std::size_t k = 0; k < kGaussNodes; ++k) values[k] = f(g.node(k));
    sum += g.integral(values);
  }
  return sum;
}

// The vertical TEC of the field at a place from bottom to top (km, within
// 85..20000, bottom <= top), with pieces cut `split` times finer than the
// profile's breaks (1 normally; larger for a reference). NaN outside the box.
TecSplit verticalTec(const FieldInstant& field, double latitude, double longitude, double bottom, double top,
                     std::size_t split = 1);

}  // namespace vprf
