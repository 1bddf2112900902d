#pragma once
// Grid files in the Surfer ASCII layout ("DSAA"): the block statistics of
// their value-range line and the writer of the six-map stack.
#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"

namespace vprf {

class Format;
class TextUnit;

// Smallest and largest value of a block.
struct MapStats {
  double minimum = 0.0;
  double maximum = 0.0;
};

// Minimum and maximum of z(i1..i2, j1..j2) (indices 1..101), starting from
// z(i1, j1); a NaN never replaces either (but a NaN at z(i1, j1) stays).
MapStats computeMapStats(const GridArray& z, int i1, int i2, int j1, int j2);

// Writes layers 1..6 (foF2, hmF2, Hs, tH, Hp, TEC) as six grids of fineNx x
// fineNy nodes (2..101): "DSAA", the node counts, the x and y ranges of the
// fine axes, the value range, then the rows south to north, each row one
// write with rowFormat (the gridRowFormat layout). Closes the output unit.
void writeGridStack(TextUnit& output, const Format& rowFormat, const RunConfig& config,
                    const MapGeometry& geometry, const MapLayers& layers);

}  // namespace vprf
