// Fuzz target: the sounding-table pass over a sounding file made from the
// input. The first control byte chooses the record layout (bit 0), the
// source of the parameters (bit 1: the maps, or the station table), the
// profile listing (bits 2-7 all zero but bit 2: it writes 345 lines a
// sounding) and whether the station table is empty (bit 3, stations only);
// the second sets the fine node counts (0-6 each, so counts outside 2..101
// are reached) and the third the map box. The maps and stations hold fixed,
// ordinary values; the soundings may hold anything. Unreadable records are
// skipped; fine counts outside 2..101 end in a FatalError at the first
// sounding; nothing may crash or read outside the maps or the table.
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "common/unit_numbers.hpp"
#include "batch/batch_input.hpp"
#include "fuzz_support.hpp"
#include "soundings/sounding_pass.hpp"
#include "support/constant_models.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

using namespace vprf;

namespace {

struct World {
  World() {
    tables = testing::ConstantModels{.longitudeSlope = 0.1,
                                     .latitudeSlope = 0.5,
                                     .inputRanges = testing::InputRanges::realistic}
                 .build();
    slots.set(soundingFileName, fuzz::scratchFile());
    const std::array<double, kLayerCount> nodes{6.0, 300.0, 40.0, 900.0, 200.0, 20.0};
    for (int k = 1; k <= kLayerCount; ++k)
      for (int i = 1; i <= kMaxNodes; ++i)
        for (int j = 1; j <= kMaxNodes; ++j)
          layers.layer(k)(i, j) = nodes[static_cast<std::size_t>(k - 1)] * (1.0 + 0.01 * (i - j));
    for (int r = 1; r <= 4; ++r) {
      BatchRow& row = table.row(r);
      row.magneticLatitude = -100.0;
      row.latitude = 30.0 + 10.0 * r;
      row.longitude = -20.0 + 15.0 * r;
      row.foF2 = 4.0 + r;
      row.hmF2 = 250.0 + 20.0 * r;
      row.tec = 10.0 * r;
      row.utHour = 6.0 * r - 3.0;
    }
  }
  UnitTable units{fuzz::nullConsole()};
  TextSlots slots;
  BatchTable table;
  MapGeometry geometry;
  MapLayers layers;
  std::unique_ptr<ModelTables> tables;
  FitWorkspace scratch;
  DateStamp pointStamp;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = fuzz::persistentWorld<World>();
  fuzz::Bytes bytes(data, size);
  const std::uint8_t switches = bytes.take();
  const std::uint8_t counts = bytes.take();
  const std::uint8_t box = bytes.take();
  RunConfig config;
  config.fit.searchRounds = 1;
  config.fit.searchStepsMax = 2;
  config.soundingLayoutSwitch = (switches & 1) != 0 ? -1.0 : 0.0;
  config.mapSwitch = (switches & 2) != 0 ? -1.0 : 0.0;
  const std::int32_t hundreds = (switches & 0xf4) == 0x04 ? 1 : 0;
  w.table.count = (switches & 8) != 0 ? 0 : 4;
  config.fineNx = counts % 7;
  config.fineNy = counts / 7 % 7;
  static const std::array<std::array<double, 4>, 4> boxes{{
      {-30.0, 50.0, 30.0, 72.5},  // the default box
      {50.0, -30.0, 72.5, 30.0},  // reversed
      {10.0, 10.0, 40.0, 40.0},   // empty: equal axis values
      {-1e300, 1e300, -std::numeric_limits<double>::infinity(),
       std::numeric_limits<double>::quiet_NaN()},
  }};
  const auto& b = boxes[box % boxes.size()];
  config.mapXMin = b[0];
  config.mapXMax = b[1];
  config.mapYMin = b[2];
  config.mapYMax = b[3];
  buildGridAxes(config, w.geometry);

  fuzz::writeScratch(bytes.rest());
  w.units.open(kJobOutputUnit, fuzz::outputFile());
  std::int32_t processed = 0;
  FitTally fits;
  try {
    processed = runSoundingPass(w.units, w.slots, config, hundreds, w.table, w.geometry, w.layers,
                                *w.tables, std::span<FitWorkspace>(&w.scratch, 1), w.pointStamp, fits);
  } catch (const FatalError&) {
    if (isValidNodeCount(config.fineNx) && isValidNodeCount(config.fineNy) &&
        config.mapSwitch >= 0.0)
      __builtin_trap();  // only unusable fine counts stop the pass
  }
  w.units.close(kSoundingUnit);
  w.units.close(kJobOutputUnit);
  if (processed < 0) __builtin_trap();
  return 0;
}
