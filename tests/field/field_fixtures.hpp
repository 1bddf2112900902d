#pragma once
// Small stacks of the field tests, and the orbit files of realdata/sp3_fixtures.hpp.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <vprf/grid.hpp>

#include "realdata/sp3_fixtures.hpp"

namespace vprf::testing {

// A stack of nx x ny nodes over the box whose node (i, j) holds
// foF2 = 6 + 0.3 i - 0.2 j, hmF2 = 260 + 7 i + 5 j, Hs = 40 + 2 i + j,
// tH = 700 + 11 i + 3 j, Hp = 600 + 23 i - 9 j, TEC = 20 + i + j.
inline Grid slopedStack(std::size_t nx, std::size_t ny, double west, double east, double south, double north) {
  Grid g;
  for (std::size_t i = 0; i < nx; ++i) g.lon.push_back(west + (east - west) * i / (nx - 1));
  for (std::size_t j = 0; j < ny; ++j) g.lat.push_back(south + (north - south) * j / (ny - 1));
  g.layers.assign(6, std::vector<double>(nx * ny));
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      const double a = static_cast<double>(i), b = static_cast<double>(j);
      const std::size_t n = i + nx * j;
      g.layers[0][n] = 6.0 + 0.3 * a - 0.2 * b;
      g.layers[1][n] = 260.0 + 7.0 * a + 5.0 * b;
      g.layers[2][n] = 40.0 + 2.0 * a + b;
      g.layers[3][n] = 700.0 + 11.0 * a + 3.0 * b;
      g.layers[4][n] = 600.0 + 23.0 * a - 9.0 * b;
      g.layers[5][n] = 20.0 + a + b;
    }
  }
  return g;
}

// A stack whose every node holds the same parameters.
inline Grid uniformStack(std::array<double, 6> values, double west, double east, double south, double north) {
  Grid g;
  g.lon = {west, 0.5 * (west + east), east};
  g.lat = {south, 0.5 * (south + north), north};
  for (const double v : values) g.layers.push_back(std::vector<double>(9, v));
  return g;
}

}  // namespace vprf::testing
