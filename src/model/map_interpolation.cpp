#include "model/map_interpolation.hpp"

#include <algorithm>
#include <cmath>

namespace vprf {

namespace {

// Cell index trunc(offset / spacing) + 1, limited to 1..count-1. Kept in
// double until limited so that a far-away or NaN point cannot overflow.
int cellIndex(double offset, double spacing, int count) {
  double i = std::trunc(offset / spacing) + 1.0;
  if (!(i >= 1.0)) i = 1.0;
  if (i >= count) i = count - 1;
  return static_cast<int>(i);
}

}  // namespace

double interpolateLatitudeMap(const MapGrid& map, double x, double y) {
  const int nx = std::clamp(map.nx, 2, MapGrid::capacity);
  const int ny = std::clamp(map.ny, 2, MapGrid::capacity);
  const double dx = (map.xHigh - map.xLow) / (nx - 1);
  const double dy = (map.yHigh - map.yLow) / (ny - 1);
  const int i = cellIndex(x - map.xLow, dx, nx);
  const int j = cellIndex(y - map.yLow, dy, ny);
  const double u = ((x - map.xLow) - (i - 1) * dx) / dx;
  const double v = ((y - map.yLow) - (j - 1) * dy) / dy;
  return (u * map.at(i + 1, j) + (1.0 - u) * map.at(i, j)) * (1.0 - v) +
         (u * map.at(i + 1, j + 1) + (1.0 - u) * map.at(i, j + 1)) * v;
}

}  // namespace vprf
