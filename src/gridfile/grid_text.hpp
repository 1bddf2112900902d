#pragma once
// The text of grid files in the Surfer ASCII layout ("DSAA"), grid by grid
// on a text unit: one grid's header and rows, the six-grid stack of the map
// modes, a stack's fit diagnostics and the TEC map files of the preparation.
// The whole-file functions of the library (vprf/grid.hpp) read and write
// through these; so do the map modes on their job files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vprf/grid_data.hpp>

#include "gridfile/grid_array.hpp"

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

// Reads one grid from the unit's current line: the title (skipped), the node
// counts, the x and y ranges, the value range (skipped) and ny rows of nx
// values south to north, each row over as many lines as it needs. False
// (nothing more read) when a node count lies outside 2..101. A short or
// malformed grid throws FatalError.
bool readGrid(TextUnit& input, GridBox& box, GridArray& z);

// Reads the six grids of a stack from the start of the unit, all with the
// first grid's header: box holds the values in force, which a null value of
// that header keeps; every grid has five header lines and ny rows of nx
// values south to north. False (box unchanged, nothing more read) when the
// header's node counts lie outside 2..101. A short or malformed stack throws
// FatalError.
bool readStackGrids(TextUnit& input, GridBox& box, std::span<GridArray, kStackLayerCount> layers);

// Writes one grid of box.nx x box.ny nodes (2..101): "DSAA", the node
// counts, the x and y ranges, the value range, then the rows south to north,
// each row one write with rowFormat. The unit stays open.
void writeGrid(TextUnit& output, const Format& rowFormat, const GridBox& box, const GridArray& z);

// Writes layers foF2, hmF2, Hs, tH, Hp and TEC as six grids of one box in
// the layout of writeGrid. The unit stays open.
void writeStackGrids(TextUnit& output, const Format& rowFormat, const GridBox& box,
                     std::span<const GridArray, kStackLayerCount> layers);

// Writes a stack's fit diagnostics as three grids in the layout of
// writeGrid: the misfit (TEC units, "(1x,10F12.5)"), then converged (1 or 0)
// and the FitFlag bits (both as whole numbers, "(1x,20I6)"). The unit stays
// open.
void writeDiagnosticGrids(TextUnit& output, const GridBox& box, const GridArray& misfit,
                          const GridArray& converged, const GridArray& flags);

// The name of the fit diagnostics beside a grid stack: the stack's name with
// its ".dat" ending (any case) replaced by ".fit.dat", or ".fit.dat" added.
std::string diagnosticsFileName(std::string_view stack);

// The text of a TEC map file as the preparation writes it: the header of
// writeGrid (the value range in C's exponent notation, " 1.23000E+02"),
// then the values (tenths of TEC units, nx ny of them row by row from the
// south) as whole numbers in six columns, sixteen a line, each row starting
// a line.
std::string tecMapText(const GridBox& box, std::span<const long> tenths);

}  // namespace vprf
