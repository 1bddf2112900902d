// Fuzz target: the SP3-c/-d orbit reader and the interpolation over what it
// read. A malformed file ends in an InputError; epochs come out increasing,
// positions are NaN or lie within the plausible radius, and an interpolated
// position never reads outside the tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "realdata/sp3_file.hpp"
#include <vprf/errors.hpp>
#include <vprf/tec.hpp>

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Orbits orbits;
  try {
    orbits = parseSp3({reinterpret_cast<const char*>(data), size}, "fuzz.sp3");
  } catch (const InputError&) {
    return 0;
  }
  if (orbits.epochs.empty() || orbits.satellites.empty()) __builtin_trap();
  if (orbits.positions.size() != orbits.epochs.size() * orbits.satellites.size()) __builtin_trap();
  for (std::size_t k = 1; k < orbits.epochs.size(); ++k) {
    if (!(orbits.epochs[k] > orbits.epochs[k - 1])) __builtin_trap();
  }
  for (const std::array<double, 3>& p : orbits.positions) {
    if (!std::isnan(p[0]) && !(std::hypot(p[0], p[1], p[2]) <= kFarthestSatellite * 1000.0)) __builtin_trap();
  }
  const double first = orbits.epochs.front(), last = orbits.epochs.back();
  for (std::size_t s = 0; s < orbits.satellites.size(); ++s) {
    for (const double f : {0.0, 0.37, 0.5, 1.0}) {
      std::array<double, 3> p;
      // Clamped: first + (last - first) may round beyond last.
      const double time = std::clamp(first + f * (last - first), first, last);
      const OrbitStatus status = orbitPosition(orbits, s, time, p);
      if (status == OrbitStatus::outsideSpan) __builtin_trap();
      if (status == OrbitStatus::ok && !std::isfinite(p[0])) __builtin_trap();
    }
  }
  return 0;
}
