#pragma once
// Whole-file inputs of the map modes: station tables (nine or ten values a
// row) and stacks of six grid files, and the node axes of the map grids.
// The grid text itself is gridfile/grid_text.hpp.
#include <cstdint>

#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"
#include "gridfile/grid_text.hpp"
#include "model/fit_inputs.hpp"

namespace vprf {

class TextUnit;

// Fills xCoarse, yCoarse, xFine and yFine from the map box and node counts of
// the configuration by the grid files' node rule (fillNodeAxis): for n = 81
// over [-30, 50], node 1 is -28.99999998509884. An axis whose count is 0 or
// less is left unchanged; of a count above 101 only the first 101 nodes are
// stored.
void buildGridAxes(const RunConfig& config, MapGeometry& geometry);

// The box of the fine grid as a grid file's header gives it: the node counts
// and the first and last fine node of each axis.
GridBox fineGridBox(const RunConfig& config, const MapGeometry& geometry);

// Reads station rows from the job input to its end, appending them to the
// table: each row is five integers (year, month, day, hour, minute, into
// the stamp) and valueCount reals (9, or 10 for the sounding tables), over
// as many lines as it needs. The end of the file, an unreadable value or an
// invalid date or time ends the table without a message; that row is not
// counted, though the stamp keeps what was read of it. At most
// BatchTable::capacity rows are read. The row's time gives its UT hour and
// its days since 2000-01-01; with valueCount 10 and mapSwitch -2 or less the
// tenth value read replaces the ninth (the TEC). A value left out of a row
// (a null value) keeps what that row of the table held before.
void readBatchTable(TextUnit& input, int valueCount, double mapSwitch, BatchTable& table,
                    DateStamp& stamp);

// Reads a stack of six grid files into the map layers. The first grid's
// header sets fineNx, fineNy and the map box; every grid has five header
// lines and rows of fineNx values south to north. Returns 0, or
// nodeCountOutOfRange (nothing changed, nothing more read) when the header's
// node counts lie outside 2..101. A short or malformed file throws FatalError.
std::int32_t readGridStack(TextUnit& input, RunConfig& config, MapGeometry& geometry,
                           MapLayers& layers);

}  // namespace vprf
