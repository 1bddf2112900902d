// Fuzz target: the station series of input kinds 0 and 1 over a job input
// made from the input. The first control byte sets the input kind (bit 0),
// the output kind (bits 1-2: units digit -1, 0, 1 or 2, so output lines, the
// table and its listing, and the hand-over to the maps are all reached) and
// the printed profile (bit 3, rarely: it writes 343 lines a record); the
// second sets the length of the Hs search (kept short). The models are
// constants over realistic input ranges with a sloped latitude map, so the
// record values reach the range clamps, the map lookup and the calendar.
// Unreadable records are skipped; nothing may crash, hang or write outside
// the station table, whatever the records hold.
#include <cstdint>
#include <string>

#include "common/unit_numbers.hpp"
#include "program/record_series.hpp"
#include "program/run_state.hpp"
#include "fuzz_support.hpp"
#include "support/constant_models.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

using namespace vprf;

namespace {

RunState& world() {
  static RunState* run = [] {
    auto* r = new RunState(fuzz::nullConsole());
    r->tables = testing::ConstantModels{.longitudeSlope = 0.1,
                                        .latitudeSlope = 0.5,
                                        .inputRanges = testing::InputRanges::realistic}
                    .build();
    return r;
  }();
  return *run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunState& run = world();
  fuzz::Bytes bytes(data, size);
  const std::uint8_t kinds = bytes.take();
  const std::uint8_t search = bytes.take();
  const int inputKind = kinds & 1;
  run.mode.tens = inputKind;
  run.mode.units = ((kinds >> 1) & 3) - 1;
  run.mode.hundreds = (kinds & 0xf8) == 0x08 ? 1 : 0;
  run.config.fit.searchRounds = search % 3;
  run.config.fit.searchStepsMax = search / 3 % 4;

  run.batch.count = 0;
  run.recordsProfiled = 0;
  run.units.open(kJobInputUnit, fuzz::writeScratch(bytes.rest()));
  run.units.open(kJobOutputUnit, fuzz::outputFile());
  const SeriesEnd end = runRecordSeries(run, inputKind);
  run.units.close(kJobInputUnit);
  run.units.close(kJobOutputUnit);

  if (run.batch.count < 0 || run.batch.count > BatchTable::capacity) __builtin_trap();
  if (run.recordsProfiled > run.batch.count) __builtin_trap();
  if (end == SeriesEnd::RowLimit && run.mode.units < 1) __builtin_trap();
  return 0;
}
