#include "field/density_cube.hpp"

#include "common/parallel_for.hpp"

namespace vprf {

void densityCube(const FieldInstant& field, std::span<const double> heights, std::span<const double> latitudes,
                 std::span<const double> longitudes, std::span<double> cube, std::size_t workers) {
  const std::size_t nx = longitudes.size(), plane = latitudes.size() * nx;
  // One task per row of latitude: enough work per task, and rows enough
  // to share.
  parallelFor(latitudes.size(), workers, [&](std::size_t j, std::size_t) {
    for (std::size_t i = 0; i < nx; ++i) {
      ProfileParameters p;
      const bool inside = field.parametersAt(latitudes[j], longitudes[i], p);
      for (std::size_t h = 0; h < heights.size(); ++h) {
        cube[h * plane + j * nx + i] = inside ? fieldDensity(p, field.bottomsideRatio(), heights[h]) : kNoValue;
      }
    }
  });
}

}  // namespace vprf
