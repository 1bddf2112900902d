#pragma once
// Grid files in the Surfer ASCII layout ("DSAA", Golden Software's Surfer 6
// text grid, which GDAL reads as GSAG): one grid (a TEC map), or the stack of
// six the map modes write (foF2 MHz, hmF2 km, Hs km, tH km, Hp km, TEC in
// TEC units). The layout is in docs/file-formats.md.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vprf {

inline constexpr std::size_t kStackLayerCount = 6;
// A stack's fit diagnostics (grd/G....fit.dat beside grd/G....dat): the
// misfit (TEC units, modelled minus the layer's TEC), converged (1 or 0)
// and the FitFlag bits of every node.
inline constexpr std::size_t kDiagnosticLayerCount = 3;

// The layers of a stack and of its fit diagnostics: name (as Python and the
// NetCDF maps call them), units (UDUNITS) and what they hold.
struct LayerName {
  std::string_view name, units, longName;
};
inline constexpr LayerName kStackLayers[kStackLayerCount] = {
    {"foF2", "MHz", "F2-layer critical frequency"},
    {"hmF2", "km", "F2-layer peak height"},
    {"Hs", "km", "topside scale height"},
    {"tH", "km", "transition height"},
    {"Hp", "km", "plasmaspheric scale height"},
    {"TEC", "TECU", "vertical TEC of the map"},
};
inline constexpr LayerName kDiagnosticLayers[kDiagnosticLayerCount] = {
    {"misfit", "TECU", "TEC of the profile of the written parameters less the map's TEC"},
    {"converged", "1", "misfit below 0.01 TECU, tH and Hp within the profile"},
    {"flags", "1", "limits and fallbacks the fit and the maps met (FitFlag bits)"},
};

// Nodes along longitude (degrees east, west to east) and latitude (degrees
// north, south to north), 2..101 each. Layer values are stored row by row
// from the south: node (i, j) at i + nlon j.
struct Grid {
  std::vector<double> lon, lat;             // degrees, the node axes
  std::vector<std::vector<double>> layers;  // 1 (a single grid), 3 (fit diagnostics) or 6 (a stack)
  // The header's first and last node of each axis as stored, set by
  // readGridFile (the program's axes above are built from them in single
  // precision, so that lon.back() may differ from lonLast in its last digits).
  double lonFirst = 0.0, lonLast = 0.0, latFirst = 0.0, latLast = 0.0;
};

// `count` nodes from first to last in double precision, as a grid file's
// header names them: each (first (count-1-k) + last k) / (count-1) rounded
// to 15 significant digits, both ends exact, so that a node that is a short
// decimal (-28.0, 0.3) is that decimal (the program's own axes, built in
// single precision, differ in the last digits: -27.99999997). The axes of
// vprf.read_grid and of the NetCDF maps and cubes.
std::vector<double> decimalAxis(double first, double last, std::size_t count);

// Reads a single grid, a stack's fit diagnostics (three grids of one box)
// or a six-grid stack (told apart by the grids that follow the first). The axes are those the program builds from the header's box
// and node counts; the box itself is kept too. Throws filesystem_error for a missing file and
// InputError for a malformed one, with the reader's diagnostic.
Grid readGridFile(const std::filesystem::path& path);

// Where each grid of a grid file ends: the number (from 1) of the last line
// the reader takes for each grid, grid after grid until only blank lines are
// left, for tools that cut a stack into its grids line for line. Throws as
// readGridFile.
std::vector<std::size_t> gridEndLines(const std::filesystem::path& path);

// How writeGridFile lays out the values of a grid row: lines of at most
// valuesPerLine values, each line starting with a blank, each value
// right-aligned in `width` columns with `decimals` digits after the point,
// in fixed notation (-12.34) or exponent notation (-0.1234E+02). The default
// is the program's: 25 values of 8 columns with 2 decimals, so a row of 81
// nodes takes four lines (25, 25, 25, 6).
struct GridRowLayout {
  enum class Notation { fixed, exponent };
  int valuesPerLine = 25;  // 1..999
  int width = 8;           // columns per value, 1..99
  int decimals = 2;        // 0..width - 1
  Notation notation = Notation::fixed;
};

// Writes the grid as the program does: the header from the first and last
// node of each axis, then the rows south to north. Throws
// std::invalid_argument for a malformed grid (1 or 6 layers of nlon nlat
// finite values, 2..101 nodes per axis, longitudes within -360..360 and
// latitudes within -90..90), a layout outside the ranges above or a value
// the layout cannot show (it would be asterisks in the file), OutputError
// when the file cannot be written. The file is written as every output is:
// a temporary file renamed into place (a link's target replaced, a device
// written in place), so a failed write leaves the name as it was.
void writeGridFile(const std::filesystem::path& path, const Grid& grid,
                   const GridRowLayout& rows = {});
// The same with the rows in the notation of the configuration file's grid
// row format (a parenthesised list of edit descriptors such as
// "(1x,10E14.6)"), for a layout GridRowLayout cannot express.
void writeGridFile(const std::filesystem::path& path, const Grid& grid,
                   std::string_view configRowFormat);

}  // namespace vprf
