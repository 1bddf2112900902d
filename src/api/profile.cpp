// Densities of the library: the density function of the record line and the
// printed profile.
#include <vprf/profile.hpp>

#include <cmath>
#include <stdexcept>

#include "model/profile_model.hpp"

namespace vprf {

void density(const ProfileShape& shape, double bottomsideRatio, std::span<const double> heights,
             std::span<double> densities) {
  if (heights.size() != densities.size()) {
    throw std::invalid_argument("heights and densities differ in size");
  }
  const std::pair<double, const char*> values[] = {
      {shape.foF2, "foF2"}, {shape.hmF2, "hmF2"}, {shape.hs, "hs"},
      {shape.tH, "tH"},     {shape.hp, "hp"},     {bottomsideRatio, "bottomside ratio"}};
  for (const auto& [value, name] : values) {
    if (!std::isfinite(value)) throw std::invalid_argument(std::string(name) + " is not finite");
  }
  for (const double h : heights) {
    if (!std::isfinite(h)) throw std::invalid_argument("a height is not finite");
  }
  const ProfileParameters parameters =
      makeProfileParameters(shape.foF2, shape.hmF2, shape.hs, shape.tH, shape.hp);
  for (std::size_t k = 0; k < heights.size(); ++k) {
    densities[k] = flooredDensity(heights[k], parameters, bottomsideRatio);
  }
}

// The printed profile lists the fit's heights from the second one, 90 km, on.
std::span<const double> printedHeights() { return std::span<const double>(heightGrid()).subspan(1); }

}  // namespace vprf
