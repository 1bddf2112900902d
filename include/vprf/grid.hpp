#pragma once
// Grid files in the Surfer ASCII layout ("DSAA"): one grid (a TEC map), or
// the stack of six the map modes write (foF2, hmF2, Hs, tH, Hp, TEC).
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vprf {

inline constexpr std::size_t kStackLayerCount = 6;

// Nodes along x (longitude, west to east) and y (latitude, south to north),
// 2..101 each. Layer values are stored row by row from the south: node
// (i, j) at i + nx j.
struct Grid {
  std::vector<double> x, y;                // degrees, the node axes
  std::vector<std::vector<double>> layers;  // 1 (a single grid) or 6 (a stack)
  // The header's first and last node of each axis as stored, set by
  // readGridFile (the program's axes above are built from them in single
  // precision, so that x.back() may differ from xLast in its last digits).
  double xFirst = 0.0, xLast = 0.0, yFirst = 0.0, yLast = 0.0;
};

// Reads a single grid or a six-grid stack (told apart by what follows the
// first grid). The axes are those the program builds from the header's box
// and node counts; the box itself is kept too. Throws filesystem_error for a missing file and
// InputError for a malformed one, with the reader's diagnostic.
Grid readGridFile(const std::filesystem::path& path);

// The row layout the program writes grids with by default.
inline constexpr const char* kDefaultGridRowFormat = "(1x,25F8.2)";

// Writes the grid as the program does: the header from the first and last
// node of each axis, the rows with rowFormat. Throws std::invalid_argument
// for a malformed grid (1 or 6 layers of nx ny finite values, 2..101 nodes
// per axis), a malformed row layout or a value it cannot show (asterisks in
// the file), OutputError when the file cannot be written.
void writeGridFile(const std::filesystem::path& path, const Grid& grid,
                   const std::string& rowFormat = kDefaultGridRowFormat);

}  // namespace vprf
