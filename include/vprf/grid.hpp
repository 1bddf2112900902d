#pragma once
// Grid files in the Surfer ASCII layout ("DSAA", Golden Software's Surfer 6
// text grid, which GDAL reads as GSAG): one grid (a TEC map), or the stack of
// six the map modes write (foF2 MHz, hmF2 km, Hs km, tH km, Hp km, TEC in
// TEC units). The layout is in docs/file-formats.md.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include <vprf/grid_data.hpp>

namespace vprf {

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
