// Fuzz target: the ionPrf netCDF reader over truncated and altered files.
// A file netCDF-C cannot open, or one without the variables or attributes
// of a profile, ends in an InputError; the points kept obey the same limits
// as those of a table, and every level is kept or counted once.
#include <cmath>
#include <cstdint>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/observations.hpp>

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ObservationFile file;
  try {
    file = parseIonPrf(std::string(reinterpret_cast<const char*>(data), size), "fuzz.nc");
  } catch (const InputError&) {
    return 0;
  }
  if (file.profiles != 1) __builtin_trap();
  if (file.pointsRead != static_cast<long>(file.points.size()) + file.leftOut.total()) __builtin_trap();
  for (const ObservedPoint& p : file.points) {
    if (!(p.latitude >= -90.0 && p.latitude <= 90.0 && p.longitude >= -180.0 && p.longitude <= 360.0)) __builtin_trap();
    if (!(p.height >= kLowestObservation && p.height <= kHighestObservation)) __builtin_trap();
    if (!(p.density > 0.0 && p.density <= kLargestDensity) || !std::isfinite(p.time)) __builtin_trap();
  }
  return 0;
}
