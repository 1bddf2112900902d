#pragma once
// Bilinear lookup in a regular longitude/latitude grid (the magnetic-latitude
// map), with linear extrapolation from the edge cell outside the grid.
#include "modeldata/model_tables.hpp"

namespace vprf {

// Value of the map at longitude x and latitude y (degrees). The cell is the
// one containing the point (trunc toward zero), limited to the grid; the
// fractions inside it are not limited, so points outside the grid get the
// linear extrapolation of the nearest edge cell. No wrap-around in longitude.
// Node counts outside 2..41 are taken as the nearest of these limits.
double interpolateLatitudeMap(const MapGrid& map, double x, double y);

}  // namespace vprf
