#include "batch/batch_input.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/calendar.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

void fillAxis(std::array<double, kMaxNodes>& axis, std::int32_t n, double lo, double hi) {
  if (n <= 0) return;
  const int stored = std::min<std::int32_t>(n, kMaxNodes);
  for (int k = 0; k < stored; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n - 1);
    axis[static_cast<std::size_t>(k)] = lo + static_cast<double>(f) * (hi - lo);
  }
}

void skipLine(TextUnit& input) { readList(input, {}, false, false); }

}  // namespace

void buildGridAxes(const RunConfig& config, MapGeometry& geometry) {
  fillAxis(geometry.xCoarse, config.coarseNx, config.mapXMin, config.mapXMax);
  fillAxis(geometry.xFine, config.fineNx, config.mapXMin, config.mapXMax);
  fillAxis(geometry.yCoarse, config.coarseNy, config.mapYMin, config.mapYMax);
  fillAxis(geometry.yFine, config.fineNy, config.mapYMin, config.mapYMax);
}

namespace {

// The read targets of a station table row: the five integers into the stamp,
// then values 1-9 into the row's magnetic latitude, latitude, longitude,
// foF2, hmF2, Hs, tH, Hp and TEC. A tenth value (the sounding tables) is
// read into the UT hour's place, which the row's own time fills after it.
std::array<ListTarget, 15> tableRowTargets(DateStamp& stamp, BatchRow& row) {
  return {&stamp.year, &stamp.month, &stamp.day, &stamp.hour, &stamp.minute,
          &row.magneticLatitude, &row.latitude, &row.longitude, &row.foF2, &row.hmF2,
          &row.hs, &row.tH, &row.hp, &row.tec, &row.utHour};
}

}  // namespace

void readBatchTable(TextUnit& input, int valueCount, double mapSwitch, BatchTable& table,
                    DateStamp& stamp) {
  valueCount = std::clamp(valueCount, 0, 10);  // the days are always derived

  while (table.count < BatchTable::capacity) {
    table.count += 1;
    BatchRow& row = table.row(table.count);
    const std::array<ListTarget, 15> targets = tableRowTargets(stamp, row);
    const std::span<const ListTarget> request(targets.data(), static_cast<std::size_t>(5 + valueCount));
    const ReadOutcome outcome = readList(input, request, true, true);
    if (!outcome.ok() || !isValidStamp(stamp.month, stamp.day, stamp.hour, stamp.minute)) {
      table.count -= 1;
      return;
    }
    CalendarDate date{stamp.year, stamp.month, stamp.day};
    ClockTime time{stamp.hour, stamp.minute, 0, 0};
    double seconds = 0.0;
    convertCalendar(date, time, seconds);
    if (valueCount == 10 && mapSwitch <= -2.0) row.tec = row.utHour;
    row.utHour = time.secondsOfDay / 3600.0;
    row.days = seconds / 86400.0;
    table.stamps[static_cast<std::size_t>(table.count - 1)] = {stamp.year, stamp.month, stamp.day,
                                                               stamp.hour, stamp.minute};
  }
}

std::int32_t readGridStack(TextUnit& input, RunConfig& config, MapGeometry& geometry,
                           MapLayers& layers) {
  // A null value in the header keeps the value in force.
  std::int32_t nx = config.fineNx;
  std::int32_t ny = config.fineNy;
  double xMin = config.mapXMin, xMax = config.mapXMax;
  double yMin = config.mapYMin, yMax = config.mapYMax;
  skipLine(input);  // "DSAA"
  readList(input, {&nx, &ny}, false, false);
  readList(input, {&xMin, &xMax}, false, false);
  readList(input, {&yMin, &yMax}, false, false);
  if (!isValidNodeCount(nx) || !isValidNodeCount(ny)) return nodeCountOutOfRange;
  config.fineNx = nx;
  config.fineNy = ny;
  config.mapXMin = xMin;
  config.mapXMax = xMax;
  config.mapYMin = yMin;
  config.mapYMax = yMax;

  input.rewind();
  std::array<ListTarget, kMaxNodes> row{};
  const std::span<const ListTarget> request(row.data(), static_cast<std::size_t>(nx));
  for (int k = 1; k <= kLayerCount; ++k) {
    GridArray& layer = layers.layer(k);
    for (int line = 1; line <= 5; ++line) skipLine(input);
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) row[static_cast<std::size_t>(i - 1)] = &layer(i, j);
      readList(input, request, false, false);
    }
  }
  buildGridAxes(config, geometry);
  return 0;
}

}  // namespace vprf
