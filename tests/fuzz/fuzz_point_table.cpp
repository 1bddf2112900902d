// Fuzz target: the CSV table of observed points (plain, gzip or compress).
// A malformed table ends in an InputError; every point kept lies on the
// globe, between 85 and 20000 km, with a density above 0 and at most 1e8
// per cm^3, and every point read is kept or counted once.
#include <cmath>
#include <cstdint>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/observations.hpp>
#include "realdata/input_file.hpp"

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ObservationFile file;
  try {
    file = parsePointTable(uncompressedContent({reinterpret_cast<const char*>(data), size}, "fuzz.csv"),
                           "fuzz.csv");
  } catch (const InputError&) {
    return 0;
  }
  if (file.pointsRead != static_cast<long>(file.points.size()) + file.leftOut.total()) __builtin_trap();
  for (const ObservedPoint& p : file.points) {
    if (!(p.latitude >= -90.0 && p.latitude <= 90.0 && p.longitude >= -180.0 && p.longitude <= 360.0)) __builtin_trap();
    if (!(p.height >= kLowestObservation && p.height <= kHighestObservation)) __builtin_trap();
    if (!(p.density > 0.0 && p.density <= kLargestDensity) || !std::isfinite(p.time)) __builtin_trap();
    if (p.profile < 0 || p.profile >= file.profiles) __builtin_trap();
  }
  return 0;
}
