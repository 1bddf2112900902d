#pragma once
// Grid files in the Surfer ASCII layout ("DSAA"): the block statistics of
// their value-range line and the writer of the six-map stack.
#include <cstdint>
#include <string>
#include <string_view>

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

// Node counts and first and last node of a grid's axes, as its header gives them.
struct GridBox {
  std::int32_t nx = 0, ny = 0;
  double xFirst = 0.0, xLast = 0.0, yFirst = 0.0, yLast = 0.0;
};

// Writes one grid of box.nx x box.ny nodes (2..101): "DSAA", the node
// counts, the x and y ranges, the value range, then the rows south to north,
// each row one write with rowFormat. The unit stays open.
void writeGrid(TextUnit& output, const Format& rowFormat, const GridBox& box, const GridArray& z);

// Writes the fit diagnostics of a map as three grids over the fine axes in
// the layout of writeGrid: the misfit (TEC units, "(1x,10F12.5)"), then
// converged (1 or 0) and the FitFlag bits (both as whole numbers,
// "(1x,20I6)"). Closes the output unit.
void writeDiagnosticsStack(TextUnit& output, const RunConfig& config, const MapGeometry& geometry,
                           const MapDiagnostics& diagnostics);

// The name of the fit diagnostics beside a grid stack: the stack's name with
// its ".dat" ending (any case) replaced by ".fit.dat", or ".fit.dat" added.
std::string diagnosticsFileName(std::string_view stack);

// Reads one grid from the unit's current line: the title (skipped), the node
// counts, the x and y ranges, the value range (skipped) and ny rows of nx
// values south to north, each row over as many lines as it needs. Returns 0,
// or nodeCountOutOfRange (nothing more read) when a node count lies outside
// 2..101. A short or malformed grid throws FatalError.
std::int32_t readGrid(TextUnit& input, GridBox& box, GridArray& z);

// Writes layers 1..6 (foF2, hmF2, Hs, tH, Hp, TEC) as six grids of fineNx x
// fineNy nodes (2..101): "DSAA", the node counts, the x and y ranges of the
// fine axes, the value range, then the rows south to north, each row one
// write with rowFormat (the gridRowFormat layout); see writeGrid. Closes
// the output unit.
void writeGridStack(TextUnit& output, const Format& rowFormat, const RunConfig& config,
                    const MapGeometry& geometry, const MapLayers& layers);

}  // namespace vprf
