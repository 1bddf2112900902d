/*
 * Reads a grid file into a MapGrid. The counts and ranges are read and checked before any node is
 * read, so row indexing stays inside the 41-wide storage. The incoming loadStatus is both an input
 * and an output: it is saved as the dip switch before being reset. After all rows are read, a
 * positive switch turns every node from inclination into dip latitude in place.
 */
#include "modeldata/latitude_map_file.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "modeldata/model_file.hpp"
#include "textio/list_input.hpp"

namespace vprf {

namespace {

// Two nodes is the smallest count accepted. The capacity bound also keeps row pointers and at()
// indices inside the fixed 41 x 41 array.
void checkCount(const ModelFile& file, const char* name, std::int32_t count) {
  if (count < 2 || count > MapGrid::capacity) {
    file.reject(std::string("grid has ") + name + " = " + std::to_string(count) + ", outside 2.." +
                std::to_string(MapGrid::capacity));
  }
}

void checkRange(const ModelFile& file, const char* axis, double low, double high) {
  if (high == low) {
    file.reject(std::string("grid has an empty ") + axis + " range, low = high = " +
                shortestText(low));
  }
}

}  // namespace

void loadLatitudeMap(UnitTable& units, int unit, const std::string& fileName, MapGrid& map,
                     std::int32_t& loadStatus) {
  // Must be copied before the next line overwrites it with the status.
  const std::int32_t dipConversion = loadStatus;
  loadStatus = 0;
  ModelFile file(units, unit, fileName);
  if (!file.opened()) {
    loadStatus = 1000;
    return;
  }
  // Resets the whole grid, so nodes outside nx by ny read 0 rather than an earlier load's values.
  map = MapGrid{};
  TextUnit& in = file.unit();
  // The request with no targets is what skips the title line.
  readList(in, {}, false, false);
  readList(in, {&map.nx, &map.ny}, false, false);
  checkCount(file, "nx", map.nx);
  checkCount(file, "ny", map.ny);
  readList(in, {&map.xLow, &map.xHigh}, false, false);
  readList(in, {&map.yLow, &map.yHigh}, false, false);
  checkRange(file, "x", map.xLow, map.xHigh);
  checkRange(file, "y", map.yLow, map.yHigh);
  double valueLow = 0.0;
  double valueHigh = 0.0;
  readList(in, {&valueLow, &valueHigh}, false, false);

  // Only the first nx entries are used per row; checkCount already bounded nx to the array size.
  std::array<ListTarget, MapGrid::capacity> row{};
  const auto nx = static_cast<std::size_t>(map.nx);
  for (int j = 1; j <= map.ny; ++j) {
    // G(i,j) sits at (i-1)+41(j-1); for example i=2, j=3 gives 83.
    for (int i = 1; i <= map.nx; ++i) row[static_cast<std::size_t>(i - 1)] = &map.at(i, j);
    readList(in, std::span<const ListTarget>(row.data(), nx), false, false);
  }

  // For example I = 60 degrees: tan is 1.732, half is 0.866, and atan gives about 40.9 degrees.
  if (dipConversion > 0) {
    // Dipole field: tan(dip latitude) = tan(inclination) / 2.
    const double r = std::numbers::pi / 180.0;
    for (int j = 1; j <= map.ny; ++j)
      for (int i = 1; i <= map.nx; ++i) map.at(i, j) = std::atan(0.5 * std::tan(r * map.at(i, j))) / r;
  }
}

}  // namespace vprf
