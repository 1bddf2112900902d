// Fuzz target: the configuration loader over a file made from the input,
// then what the run derives from the loaded values before its first job:
// the mode digits, the map axes of the configured box and node counts, the
// four configurable layouts (parsed as at their first use) and the job file
// names, with text slot 32 standing in for a job line. A short or malformed
// file, or a malformed layout, ends in a FatalError; nothing may crash or
// read outside a table, whatever counts and texts the file holds.
#include <cstdint>
#include <string>

#include "common/run_config.hpp"
#include "program/job_files.hpp"
#include "batch/batch_input.hpp"
#include "fuzz_support.hpp"
#include "textio/fatal_error.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

using namespace vprf;

namespace {

struct World {
  UnitTable units{fuzz::nullConsole()};
  MapGeometry geometry;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = fuzz::persistentWorld<World>();
  RunConfig config;
  TextSlots slots;
  slots.set(configFileName, fuzz::writeScratch({reinterpret_cast<const char*>(data), size}));
  LoadedConfig loaded;
  try {
    loaded = loadRunConfig(w.units, config, slots);
  } catch (const FatalError&) {
    if (w.units[11].connected()) w.units.close(11);
    return 0;
  }
  if (w.units[11].connected()) __builtin_trap();  // the file is released after loading
  const RunMode mode = modeDigits(loaded.runMode);
  if (mode.units != loaded.runMode % 10) __builtin_trap();
  buildGridAxes(config, w.geometry);
  for (int slot : {soundingFormatA, soundingFormatB, recordFormat, gridRowFormat}) {
    try {
      (void)Format::parse(slots[slot]);
    } catch (const FatalError&) {
    }
  }
  const JobFiles files = deriveJobFiles(slots, mode);
  if (files.input.size() > kTextWidth || files.output.size() > kTextWidth) __builtin_trap();
  for (int slot = 1; slot <= 32; ++slot) {
    if (slots[slot].size() != kTextWidth) __builtin_trap();
  }
  return 0;
}
