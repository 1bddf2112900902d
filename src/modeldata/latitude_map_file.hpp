#pragma once
// Loader of the magnetic latitude grid (VPRF.LAT), a grid file of the
// "DSAA" layout: a title line (skipped), "nx ny", "xLow xHigh",
// "yLow yHigh", the value range (read, not kept), then ny rows south to
// north of nx values west to east, each row over any number of lines.
#include <cstdint>
#include <string>

#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// On entry loadStatus holds the dip conversion switch: when positive the
// file holds magnetic inclination I in degrees and every node becomes the
// dip latitude atan(0.5 tan I) in degrees. On return loadStatus is 0, or
// 1000 for a missing file. Malformed or short content stops the run, and so
// does a grid the interpolation cannot use: nx or ny outside 2..41, or
// xHigh = xLow or yHigh = yLow.
void loadLatitudeMap(UnitTable& units, int unit, const std::string& fileName, MapGrid& map,
                     std::int32_t& loadStatus);

}  // namespace vprf
