/*
 * Reads the map modes' whole-file inputs and builds the node axes of the map grids from the
 * configuration. readBatchTable fills a BatchTable row by row from list-directed records and
 * derives each row's UT hour and day count from its stamp. readGridStack reads six grids, copies
 * their box and node counts into the configuration, and then rebuilds the axes so that the
 * geometry and the configuration agree. fineGridBox takes its ends from those axes, so it must
 * follow buildGridAxes for the current counts.
 */
#include "batch/batch_input.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/calendar.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// The coarse and fine axes span the same map box and differ only in their node counts.
void buildGridAxes(const RunConfig& config, MapGeometry& geometry) {
  fillNodeAxis(geometry.xCoarse, config.coarseNx, config.mapXMin, config.mapXMax);
  fillNodeAxis(geometry.xFine, config.fineNx, config.mapXMin, config.mapXMax);
  fillNodeAxis(geometry.yCoarse, config.coarseNy, config.mapYMin, config.mapYMax);
  fillNodeAxis(geometry.yFine, config.fineNy, config.mapYMin, config.mapYMax);
}

// The box ends come from the built axes, not from the configuration's box, so buildGridAxes must
// already have run for these counts.
GridBox fineGridBox(const RunConfig& config, const MapGeometry& geometry) {
  const int nx = config.fineNx;
  const int ny = config.fineNy;
  return GridBox{nx,
                 ny,
                 geometry.xFine[0],
                 geometry.xFine[static_cast<std::size_t>(nx - 1)],
                 geometry.yFine[0],
                 geometry.yFine[static_cast<std::size_t>(ny - 1)]};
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
  // The clamp keeps the request within the 15 targets: a valueCount of 12 reads 10 values, and a
  // negative one reads only the stamp.
  valueCount = std::clamp(valueCount, 0, 10);  // the days are always derived

  // The count is raised before reading so that table.row(count) is the slot being filled; a failed
  // read takes it back. Reading stops at capacity even if input remains.
  while (table.count < BatchTable::capacity) {
    table.count += 1;
    BatchRow& row = table.row(table.count);
    const std::array<ListTarget, 15> targets = tableRowTargets(stamp, row);
    // Only the first 5 + valueCount targets are used, so with 9 values the utHour place is not
    // read.
    const std::span<const ListTarget> request(targets.data(), static_cast<std::size_t>(5 + valueCount));
    const ReadOutcome outcome = readList(input, request, true, true);
    // The month, day, hour and minute are validated before conversion; the year is not checked
    // here.
    if (!outcome.ok() || !isValidStamp(stamp.month, stamp.day, stamp.hour, stamp.minute)) {
      table.count -= 1;
      return;
    }
    CalendarDate date{stamp.year, stamp.month, stamp.day};
    ClockTime time{stamp.hour, stamp.minute, 0, 0};
    double seconds = 0.0;
    convertCalendar(date, time, seconds);
    // This must run before the next line overwrites utHour, because the tenth value was read into
    // utHour's place.
    if (valueCount == 10 && mapSwitch <= -2.0) row.tec = row.utHour;
    // For example, 13:30 gives 48600 seconds of the day, which divided by 3600 is 13.5 hours.
    row.utHour = time.secondsOfDay / 3600.0;
    row.days = seconds / 86400.0;
    // The stamp is stored at index count - 1, the same slot as row(count).
    table.stamps[static_cast<std::size_t>(table.count - 1)] = {stamp.year, stamp.month, stamp.day,
                                                               stamp.hour, stamp.minute};
  }
}

std::int32_t readGridStack(TextUnit& input, RunConfig& config, MapGeometry& geometry,
                           MapLayers& layers) {
  // The box starts from the configuration, and only a successful read copies the header's counts
  // and box back into it.
  GridBox box{config.fineNx, config.fineNy, config.mapXMin, config.mapXMax, config.mapYMin, config.mapYMax};
  if (!readStackGrids(input, box, layers.layers)) return nodeCountOutOfRange;
  config.fineNx = box.nx;
  config.fineNy = box.ny;
  config.mapXMin = box.xFirst;
  config.mapXMax = box.xLast;
  config.mapYMin = box.yFirst;
  config.mapYMax = box.yLast;
  // The axes are rebuilt from the new counts, so the geometry matches the stack just read.
  buildGridAxes(config, geometry);
  return 0;
}

}  // namespace vprf
