// Fuzz target: the map-mode readers over a file made from the input. The
// first byte chooses the reader: a station table of nine values, of ten
// values with or without the TEC replacement, or a stack of six grid files.
// The end of the table, a node count outside 2..101 (a status) and a short or
// malformed grid stack (FatalError) are the expected outcomes. A stack that
// reads leaves a configuration whose fine axes are then built and checked.
#include <cstdint>
#include <memory>
#include <string>

#include "batch/batch_input.hpp"
#include "fuzz_support.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

using namespace vprf;

namespace {

struct World {
  BatchTable table;
  MapGeometry geometry;
  MapLayers layers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = fuzz::persistentWorld<World>();
  fuzz::Bytes bytes(data, size);
  const int reader = bytes.take() % 4;
  TextUnit input(12);
  input.open(fuzz::writeScratch(bytes.rest()));
  if (reader < 3) {
    // A table may start where an earlier job left the count.
    w.table.count = static_cast<std::int32_t>(bytes.rest().size() % 3);
    DateStamp stamp;
    readBatchTable(input, reader == 0 ? 9 : 10, reader == 2 ? -2.0 : 0.0, w.table, stamp);
    if (w.table.count < 0 || w.table.count > BatchTable::capacity) __builtin_trap();
    return 0;
  }
  RunConfig config;
  try {
    const std::int32_t status = readGridStack(input, config, w.geometry, w.layers);
    if (status == 0 && !(isValidNodeCount(config.fineNx) && isValidNodeCount(config.fineNy)))
      __builtin_trap();
  } catch (const FatalError&) {
  }
  return 0;
}
