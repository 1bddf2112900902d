#pragma once
// Slant TEC: the density of the field integrated along a straight line of
// sight from a receiver to a satellite or to the top height.
//
// The path starts where it reaches 85 km (at the receiver when it is
// higher) and ends at the satellite or where it reaches the top, whichever
// comes first; the part above 1000 km is cut at the exact distance where
// the path passes 1000 km. The pieces of the integral are the profile's
// breaks (see height_integral.hpp) of the profile at the path's point at
// 350 km, placed along the path by their heights; each piece takes the
// five-point Gauss-Legendre rule. A vertical path so integrates the same
// profile on the same pieces as verticalTec. A path with a point outside
// the box has no value: no density is ever extrapolated.
#include <cstddef>
#include <span>
#include <vector>

#include <vprf/tec.hpp>

#include "field/ray_path.hpp"
#include "field/stack_field.hpp"

namespace vprf {

// Height (km) of the point whose profile places the breaks of a slant path:
// the usual ionospheric pierce point.
inline constexpr double kPiercePointHeight = 350.0;

// The pieces of a path's integral: the breaks as distances (km) from the
// receiver, ascending, and which pieces count as above 1000 km.
struct SlantPieces {
  std::vector<double> breaks;
  bool splitAtBase = false;  // the path passes 1000 km at `base` km
  double base = 0.0;
  bool startsAbove = false;  // the path starts at or above 1000 km
  // Piece k (from breaks[k] to breaks[k + 1]) lies above 1000 km.
  bool above(std::size_t k) const { return splitAtBase ? breaks[k] >= base : startsAbove; }
};

// A path's pieces, or why it has no value; no breaks for a path without
// length inside the heights (its TEC is 0).
TecReason slantPieces(const FieldInstant& field, const RayPath& path, double top, SlantPieces& pieces);

// The slant TEC of one path through the field at one instant, the pieces
// cut `split` times finer than the breaks (1 normally).
Tec slantTec(const FieldInstant& field, const RayPath& path, double top, std::size_t split = 1);

// The path of a ray.
RayPath rayPath(const Ray& ray);

// Every ray's slant TEC into results (same size), on up to `workers`
// threads; the field at each ray's time (any time for a single stack).
void slantTecs(const FieldTimeline& field, std::span<const Ray> rays, std::span<SlantTec> results, double top,
               std::size_t workers);

}  // namespace vprf
