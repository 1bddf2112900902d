// Fuzz target: the IONEX reader over the input (plain, gzip or compress),
// then what vprf-prep does with the maps it returns: merged (with themselves:
// refused) and read at places and instants around and beyond them with each
// way of interpolating in time. A malformed file ends in an InputError; nothing may
// crash, read outside a map or loop without end.
#include <cmath>
#include <cstdint>
#include <string>

#include "realdata/input_file.hpp"
#include <vprf/ionex.hpp>
#include <vprf/errors.hpp>

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IonexFile file;
  try {
    file = parseIonex(uncompressedContent({reinterpret_cast<const char*>(data), size}, "fuzz.17I"), "fuzz.17I");
  } catch (const InputError&) {
    return 0;
  }
  const IonexGrid& g = file.grid;
  for (const IonexMap& map : file.maps) {
    if (map.tec.size() != static_cast<std::size_t>(g.latCount) * g.lonCount) __builtin_trap();
  }
  // A file given twice overlaps itself: refused, never merged.
  try {
    (void)mergeIonex({file, file});
    __builtin_trap();
  } catch (const InputError&) {
  }
  const TecMaps maps = mergeIonex({file});
  if (maps.maps.size() != file.maps.size()) __builtin_trap();
  const double span = maps.last() - maps.first();
  for (double f : {-0.1, 0.0, 0.37, 0.5, 1.0, 1.1}) {
    const double t = maps.first() + f * span;
    for (double lat : {g.lat1, 0.5 * (g.lat1 + g.lat2), g.lat2, g.lat2 + g.dlat, 91.0}) {
      for (double lon : {g.lon1, g.lon1 + 0.37 * (g.lon2 - g.lon1), g.lon2, g.lon2 + 7.5, -540.0}) {
        for (TimeInterpolation m : {TimeInterpolation::rotated, TimeInterpolation::linear,
                                    TimeInterpolation::nearest}) {
          const TecValue v = interpolateTec(maps, lat, lon, t, m);
          if (v.status == TecStatus::ok && !std::isfinite(v.tec)) __builtin_trap();
        }
      }
    }
  }
  return 0;
}
