// Fuzz target: the batch profiler on a station table and a TEC map made from
// the input, on small grids. Control bytes in front set the coarse and fine
// node counts (0-6, so the out-of-range statuses are reached too), the map
// box (ordinary, reversed, empty, huge, infinite or NaN edges), the
// auxiliary mode digits (minFitPoints, spline end condition) and the map
// weights; the rest is the table, then, after a line "%%", the TEC map.
// The stations may lie anywhere and carry any values: the fit, the splines
// and the node refits must end, and stay inside their tables, whatever
// they hold. The search of the refits is kept short.
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "batch/batch_input.hpp"
#include "batch/batch_profiler.hpp"
#include "fuzz_support.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

using namespace vprf;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double edge(std::uint8_t code, double ordinary) {
  static const std::array<double, 8> special{0.0, -1e300, 1e300, kInf, -kInf, kNaN, 1e-300, 360.0};
  return code < 200 ? ordinary + (code - 100) * 0.5 : special[code % special.size()];
}

struct World {
  UnitTable units{fuzz::nullConsole()};
  BatchTable table;
  MapGeometry geometry;
  MapLayers layers;
  MapWork work;
  ModelTables tables;
  FitWorkspace scratch;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = fuzz::persistentWorld<World>();
  fuzz::Bytes bytes(data, size);
  RunConfig config;
  config.fit.searchRounds = 2;
  config.fit.searchStepsMax = 3;
  config.coarseNx = bytes.take() % 7;
  config.coarseNy = bytes.take() % 7;
  config.fineNx = bytes.take() % 7;
  config.fineNy = bytes.take() % 7;
  config.mapXMin = edge(bytes.take(), -30.0);
  config.mapXMax = edge(bytes.take(), 50.0);
  config.mapYMin = edge(bytes.take(), 30.0);
  config.mapYMax = edge(bytes.take(), 72.5);
  config.fit.auxMode = static_cast<std::int8_t>(bytes.take()) * 10;  // tens and hundreds digits
  config.weightOffset = edge(bytes.take(), 0.01);
  config.weightExponent = edge(bytes.take(), 1.5);

  const std::string_view rest = bytes.rest();
  const std::size_t split = rest.find("\n%%\n");
  const std::string_view tableText = rest.substr(0, split);
  const bool haveTecMap = split != std::string_view::npos;

  TextUnit& input = w.units[12];
  input.open(fuzz::writeScratch(tableText));
  w.table.count = 0;
  DateStamp stamp;
  readBatchTable(input, 9, 0.0, w.table, stamp);
  input.close();

  TextUnit& tecMap = w.units[13];
  if (haveTecMap) tecMap.open(fuzz::writeScratch(rest.substr(split + 4)));
  const DateStamp pointStamp{stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute};
  try {
    runBatchProfiler(w.table, haveTecMap ? &tecMap : nullptr, pointStamp, config, w.geometry,
                     w.layers, w.work, w.tables, std::span<FitWorkspace>(&w.scratch, 1), w.units.console(),
                     w.units.console());
  } catch (const FatalError&) {
    // A short or malformed TEC map.
  }
  tecMap.close();
  return 0;
}
