#pragma once
// Small SP3 orbit files of the tests: synthetic orbits, not real satellites.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace vprf::testing {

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
