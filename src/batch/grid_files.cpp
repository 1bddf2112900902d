/*
 * Writes and reads the map modes' grid text: a "DSAA" line, the node counts, the x range, the y
 * range and the value range, then rows from south to north. writeGridValues is the single writer.
 * writeGrid, writeGridStack (six layers) and writeDiagnosticsStack (misfit, convergence, flags)
 * call it with the box taken from the fine axes, and both stack writers close the output. readGrid
 * reads one grid back and ignores the stored value range. decimalAxis builds evenly spaced nodes
 * rounded to 15 significant digits.
 */
#include "batch/grid_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <vprf/grid_data.hpp>
#include <cstddef>
#include <span>

#include "textio/format.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// Starts from the first corner, so no sentinel is needed; when i1 > i2 or j1 > j2 it returns that
// corner's value.
MapStats computeMapStats(const GridArray& z, int i1, int i2, int j1, int j2) {
  MapStats stats{z(i1, j1), z(i1, j1)};
  for (int j = j1; j <= j2; ++j) {
    for (int i = i1; i <= i2; ++i) {
      const double v = z(i, j);
      if (v < stats.minimum) stats.minimum = v;
      if (v > stats.maximum) stats.maximum = v;
    }
  }
  return stats;
}

namespace {

// writeGrid's layout, the values written as whole numbers when `whole`.
void writeGridValues(TextUnit& output, const Format& rowFormat, const GridBox& box, const GridArray& z,
                     bool whole) {
  const Format title = Format::parse("(A)");
  const Format counts = Format::parse("(1x,5I5)");
  const Format range = Format::parse("(1x,15F10.3)");
  const Format valueRange = Format::parse("(1x,15E13.5)");
  // The value range is computed from the grid being written, so the header always matches the
  // rows.
  const MapStats stats = computeMapStats(z, 1, box.nx, 1, box.ny);
  writeFormatted(output, title, {std::string_view("DSAA")});
  writeFormatted(output, counts, {box.nx, box.ny});
  writeFormatted(output, range, {box.xFirst, box.xLast});
  writeFormatted(output, range, {box.yFirst, box.yLast});
  writeFormatted(output, valueRange, {stats.minimum, stats.maximum});
  std::array<FormatItem, kMaxNodes> row{};
  // Each row holds nx items, and rowFormat decides how they wrap over lines.
  const std::span<const FormatItem> rowItems(row.data(), static_cast<std::size_t>(box.nx));
  for (int j = 1; j <= box.ny; ++j) {
    for (int i = 1; i <= box.nx; ++i) {
      FormatItem& item = row[static_cast<std::size_t>(i - 1)];
      if (whole) {
        // Truncated toward zero; the convergence and flag values are whole numbers, so nothing is
        // lost.
        item = static_cast<std::int32_t>(z(i, j));
      } else {
        item = z(i, j);
      }
    }
    writeFormatted(output, rowFormat, rowItems);
  }
}

// The ends come from the fine axes, so buildGridAxes must have run for the current counts.
GridBox fineBox(const RunConfig& config, const MapGeometry& geometry) {
  const int nx = config.fineNx;
  const int ny = config.fineNy;
  return GridBox{nx,
                 ny,
                 geometry.xFine[0],
                 geometry.xFine[static_cast<std::size_t>(nx - 1)],
                 geometry.yFine[0],
                 geometry.yFine[static_cast<std::size_t>(ny - 1)]};
}

}  // namespace

void writeGrid(TextUnit& output, const Format& rowFormat, const GridBox& box, const GridArray& z) {
  writeGridValues(output, rowFormat, box, z, false);
}

void writeGridStack(TextUnit& output, const Format& rowFormat, const RunConfig& config,
                    const MapGeometry& geometry, const MapLayers& layers) {
  const GridBox box = fineBox(config, geometry);
  for (int k = 1; k <= kLayerCount; ++k) writeGrid(output, rowFormat, box, layers.layer(k));
  // The unit is closed after the six grids, so each stack gets its own output unit.
  output.close();
}

void writeDiagnosticsStack(TextUnit& output, const RunConfig& config, const MapGeometry& geometry,
                           const MapDiagnostics& diagnostics) {
  // Being static, each format is parsed only once, on the first call.
  static const Format misfitRow = Format::parse("(1x,10F12.5)");
  static const Format wholeRow = Format::parse("(1x,20I6)");
  const GridBox box = fineBox(config, geometry);
  writeGridValues(output, misfitRow, box, diagnostics.misfit, false);
  writeGridValues(output, wholeRow, box, diagnostics.converged, true);
  writeGridValues(output, wholeRow, box, diagnostics.flags, true);
  output.close();
}

std::int32_t readGrid(TextUnit& input, GridBox& box, GridArray& z) {
  std::int32_t nx = 0, ny = 0;
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  // An empty target list reads and discards the line.
  readList(input, {}, false, false);  // "DSAA"
  readList(input, {&nx, &ny}, false, false);
  readList(input, {&xMin, &xMax}, false, false);
  readList(input, {&yMin, &yMax}, false, false);
  // Checked before box or z change, so a bad header leaves both untouched and the value-range line
  // unread.
  if (!isValidNodeCount(nx) || !isValidNodeCount(ny)) return nodeCountOutOfRange;
  // The stored value range is discarded; writing recomputes it with computeMapStats.
  readList(input, {}, false, false);  // value range
  box = GridBox{nx, ny, xMin, xMax, yMin, yMax};
  std::array<ListTarget, kMaxNodes> targets{};
  const std::span<const ListTarget> request(targets.data(), static_cast<std::size_t>(nx));
  for (int j = 1; j <= ny; ++j) {
    // Row j's nx targets point to that row's entries, with the first row read being the
    // southernmost.
    for (int i = 1; i <= nx; ++i) targets[static_cast<std::size_t>(i - 1)] = &z(i, j);
    readList(input, request, false, false);
  }
  return 0;
}

// For example, "G201703161200.dat" gives "G201703161200.fit.dat", and "G.DAT" gives "G.fit.dat"
// because the ending is compared case-insensitively. A name that is exactly ".dat" keeps its
// ending and gives ".dat.fit.dat".
std::string diagnosticsFileName(std::string_view stack) {
  constexpr std::string_view kEnding = ".dat";
  std::string_view stem = stack;
  if (stem.size() > kEnding.size()) {
    const std::string_view ending = stem.substr(stem.size() - kEnding.size());
    if (std::equal(ending.begin(), ending.end(), kEnding.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      stem.remove_suffix(kEnding.size());
    }
  }
  return std::string(stem) + ".fit.dat";
}

std::vector<double> decimalAxis(double first, double last, std::size_t count) {
  std::vector<double> nodes(count);
  const double n = static_cast<double>(count) - 1.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double kk = static_cast<double>(k);
    char text[32];
    // The weighted form avoids summing steps. Printing with %.15g and reading the text back leaves
    // each node with at most 15 significant digits.
    std::snprintf(text, sizeof text, "%.15g", (first * (n - kk) + last * kk) / n);
    nodes[k] = std::strtod(text, nullptr);
  }
  if (count > 0) {
    // The two ends are set exactly to the given values, whatever the rounding did.
    nodes.front() = first;
    nodes.back() = last;
  }
  return nodes;
}

}  // namespace vprf
