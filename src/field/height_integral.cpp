#include "field/height_integral.hpp"

#include <algorithm>
#include <cmath>

namespace vprf {

namespace {

// Reduced heights of the breaks below and above a layer's peak.
constexpr double kBelowPeak[] = {1.0, 2.0, 3.0, 4.0};
constexpr double kAbovePeak[] = {1.0, 2.0, 3.0, 4.5, 6.0, 8.0, 11.0, 15.0, 20.0, 27.0, 36.0};
// Breaks closer than this (km) are merged.
constexpr double kSmallestPiece = 1e-6;
// A break closer to the one before than this fraction of the F2 layer's
// topside half width adds nodes and little accuracy: the two layers' breaks
// near each other are merged.
constexpr double kMergedFraction = 0.6;

void addLayerBreaks(double peak, double halfBelow, double halfAbove, std::vector<double>& breaks) {
  breaks.push_back(peak);
  for (const double z : kBelowPeak) breaks.push_back(peak - z * halfBelow);
  for (const double z : kAbovePeak) breaks.push_back(peak + z * halfAbove);
}

}  // namespace

void profileBreaks(const ProfileParameters& p, double bottomsideRatio, double bottom, double top,
                   std::vector<double>& breaks) {
  breaks.clear();
  addLayerBreaks(p.hmF2, 0.5 * (bottomsideRatio * p.hs), 0.5 * p.hs, breaks);
  addLayerBreaks(p.tH, 0.5 * p.hp, 0.5 * p.hp, breaks);
  // Only finite breaks strictly inside and clear of 1000 km, then 1000 km
  // when inside, and the ends.
  const auto inside = [&](double h) { return h > bottom + kSmallestPiece && h < top - kSmallestPiece; };
  std::erase_if(breaks, [&](double h) {
    return !inside(h) || std::abs(h - kPlasmasphereBase) < kSmallestPiece;
  });
  if (inside(kPlasmasphereBase)) breaks.push_back(kPlasmasphereBase);
  breaks.push_back(bottom);
  breaks.push_back(top);
  std::sort(breaks.begin(), breaks.end());
  const double closest = std::max(kSmallestPiece, kMergedFraction * 0.5 * p.hs);
  breaks.erase(std::unique(breaks.begin(), breaks.end(),
                           [&](double a, double b) { return b - a < closest && b != kPlasmasphereBase; }),
               breaks.end());
  // The merge keeps the first of close breaks; the last must be top.
  breaks.back() = top;
}

TecSplit verticalTec(const FieldInstant& field, double latitude, double longitude, double bottom, double top,
                     std::size_t split) {
  ProfileParameters p;
  if (!field.parametersAt(latitude, longitude, p)) return {kNoValue, kNoValue};
  const double ratio = field.bottomsideRatio();
  std::vector<double> breaks;
  profileBreaks(p, ratio, bottom, top, breaks);
  const auto density = [&](double h) { return fieldDensity(p, ratio, h); };
  double below = 0.0, above = 0.0;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    const double piece = gaussIntegral(breaks[k], breaks[k + 1], split, density);
    (breaks[k] >= kPlasmasphereBase ? above : below) += piece;
  }
  return {(below + above) * kContentToTec, above * kContentToTec};
}

}  // namespace vprf
