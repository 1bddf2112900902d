#pragma once
// Small stacks and orbit files of the field tests.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <vprf/grid.hpp>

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

// An SP3 position record: "P" + satellite + x, y, z (km) and a clock.
inline std::string sp3Position(const std::string& satellite, const std::array<double, 3>& km) {
  char line[96];
  std::snprintf(line, sizeof line, "P%s%14.6f%14.6f%14.6f%14.6f\n", satellite.c_str(), km[0], km[1], km[2],
                123.456789);
  return line;
}

// A synthetic orbit, not a real satellite's: a circle of 26560 km radius
// inclined 55 degrees, 12 sidereal hours per turn, phase by satellite.
inline std::array<double, 3> syntheticOrbit(int satellite, double secondsOfDay) {
  const double pi = 3.14159265358979323846;
  const double turn = 2.0 * pi * secondsOfDay / 43082.0 + satellite * 0.9;
  const double node = 0.7 * satellite - 2.0 * pi * secondsOfDay / 86164.0;
  const double inclination = 55.0 * pi / 180.0, radius = 26560.0;
  const double xo = radius * std::cos(turn), yo = radius * std::sin(turn);
  return {xo * std::cos(node) - yo * std::cos(inclination) * std::sin(node),
          xo * std::sin(node) + yo * std::cos(inclination) * std::cos(node), yo * std::sin(inclination)};
}

// An SP3-c file of `epochs` 15-minute epochs from 2017-03-16 00:00 GPS
// with G01, G02 and R03 on synthetic orbits; `velocities` adds V records.
// Line numbers: 1-2 header, 3 '+' list, 4 '++', 5-6 '%c', 7 '/*', then per
// epoch one '*' line and the positions.
inline std::string syntheticSp3(int epochs, bool velocities = false) {
  char line[128];
  std::string t;
  std::snprintf(line, sizeof line, "#c%c2017  3 16  0  0  0.00000000 %7d ORBIT IGS14 HLM  TST\n",
                velocities ? 'V' : 'P', epochs);
  t += line;
  t += "## 1940 345600.00000000   900.00000000 57828 0.0000000000000\n";
  t += "+    3   G01G02R03  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
  t += "++         2  2  2  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
  t += "%c M  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
  t += "%c cc cc ccc ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
  t += "/* SYNTHETIC ORBITS FOR TESTS, NOT REAL SATELLITES\n";
  for (int e = 0; e < epochs; ++e) {
    const int minutes = 15 * e;
    std::snprintf(line, sizeof line, "*  2017  3 %2d %2d %2d  0.00000000\n", 16 + minutes / 1440,
                  minutes / 60 % 24, minutes % 60);
    t += line;
    const char* names[] = {"G01", "G02", "R03"};
    for (int s = 0; s < 3; ++s) {
      t += sp3Position(names[s], syntheticOrbit(s + 1, 60.0 * minutes));
      if (velocities) t += std::string("V") + names[s] + "  12345.678901  -2345.678901   3456.789012 999999.999999\n";
    }
  }
  t += "EOF\n";
  return t;
}

}  // namespace vprf::testing
