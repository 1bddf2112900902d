/*
 * Reads and writes grids as Surfer "DSAA" text on a text unit, using list-directed reads into
 * GridArray cells and formatted writes. readGrid and readStackGrids both read their values through
 * readRows. writeGrid, writeStackGrids and writeDiagnosticGrids all build their output with
 * writeGridValues, which writes a header of five lines followed by one formatted write per row.
 * tecMapText builds its text with snprintf and does not use the unit.
 */
#include "gridfile/grid_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "textio/format.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

MapStats computeMapStats(const GridArray& z, int i1, int i2, int j1, int j2) {
  // Seeding with the first node and comparing strictly means a NaN elsewhere in the block never
  // replaces either bound.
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

// A list read with no targets moves past one line without keeping anything.
void skipLine(TextUnit& input) { readList(input, {}, false, false); }

// The nx values of each of ny rows into z, south to north.
void readRows(TextUnit& input, std::int32_t nx, std::int32_t ny, GridArray& z) {
  // The targets are sized for 101 nodes, and the span passes only the first nx of them, so a
  // single read fills one row across as many lines as it needs.
  std::array<ListTarget, kMaxNodes> targets{};
  const std::span<const ListTarget> request(targets.data(), static_cast<std::size_t>(nx));
  for (int j = 1; j <= ny; ++j) {
    // The targets are re-aimed at row j before each read.
    for (int i = 1; i <= nx; ++i) targets[static_cast<std::size_t>(i - 1)] = &z(i, j);
    readList(input, request, false, false);
  }
}

// writeGrid's layout, the values written as whole numbers when `whole`.
void writeGridValues(TextUnit& output, const Format& rowFormat, const GridBox& box, const GridArray& z,
                     bool whole) {
  const Format title = Format::parse("(A)");
  const Format counts = Format::parse("(1x,5I5)");
  const Format range = Format::parse("(1x,15F10.3)");
  const Format valueRange = Format::parse("(1x,15E13.5)");
  // The value range is taken over the whole nx by ny block before any row is written.
  const MapStats stats = computeMapStats(z, 1, box.nx, 1, box.ny);
  writeFormatted(output, title, {std::string_view("DSAA")});
  writeFormatted(output, counts, {box.nx, box.ny});
  writeFormatted(output, range, {box.xFirst, box.xLast});
  writeFormatted(output, range, {box.yFirst, box.yLast});
  writeFormatted(output, valueRange, {stats.minimum, stats.maximum});
  std::array<FormatItem, kMaxNodes> row{};
  const std::span<const FormatItem> rowItems(row.data(), static_cast<std::size_t>(box.nx));
  for (int j = 1; j <= box.ny; ++j) {
    for (int i = 1; i <= box.nx; ++i) {
      FormatItem& item = row[static_cast<std::size_t>(i - 1)];
      if (whole) {
        // The cast truncates toward zero, so 2.9 is written as 2.
        item = static_cast<std::int32_t>(z(i, j));
      } else {
        item = z(i, j);
      }
    }
    writeFormatted(output, rowFormat, rowItems);
  }
}

}  // namespace

bool readGrid(TextUnit& input, GridBox& box, GridArray& z) {
  std::int32_t nx = 0, ny = 0;
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  skipLine(input);  // "DSAA"
  readList(input, {&nx, &ny}, false, false);
  readList(input, {&xMin, &xMax}, false, false);
  readList(input, {&yMin, &yMax}, false, false);
  // When a count is invalid, the function returns before the value-range line is read.
  if (!isValidNodeCount(nx) || !isValidNodeCount(ny)) return false;
  skipLine(input);  // value range
  box = GridBox{nx, ny, xMin, xMax, yMin, yMax};
  readRows(input, nx, ny, z);
  return true;
}

bool readStackGrids(TextUnit& input, GridBox& box, std::span<GridArray, kStackLayerCount> layers) {
  // Starting from box means a header field left null keeps the value already in force.
  GridBox read = box;  // a null value in the header keeps the value in force
  skipLine(input);     // "DSAA"
  readList(input, {&read.nx, &read.ny}, false, false);
  readList(input, {&read.xFirst, &read.xLast}, false, false);
  readList(input, {&read.yFirst, &read.yLast}, false, false);
  if (!isValidNodeCount(read.nx) || !isValidNodeCount(read.ny)) return false;
  box = read;

  // After the rewind, each of the six grids skips its own five header lines, so only the first
  // grid's counts and ranges are used.
  input.rewind();
  for (GridArray& layer : layers) {
    for (int line = 1; line <= 5; ++line) skipLine(input);
    readRows(input, box.nx, box.ny, layer);
  }
  return true;
}

void writeGrid(TextUnit& output, const Format& rowFormat, const GridBox& box, const GridArray& z) {
  writeGridValues(output, rowFormat, box, z, false);
}

void writeStackGrids(TextUnit& output, const Format& rowFormat, const GridBox& box,
                     std::span<const GridArray, kStackLayerCount> layers) {
  for (const GridArray& layer : layers) writeGrid(output, rowFormat, box, layer);
}

void writeDiagnosticGrids(TextUnit& output, const GridBox& box, const GridArray& misfit,
                          const GridArray& converged, const GridArray& flags) {
  // These formats are parsed once and then kept for later calls.
  static const Format misfitRow = Format::parse("(1x,10F12.5)");
  static const Format wholeRow = Format::parse("(1x,20I6)");
  writeGridValues(output, misfitRow, box, misfit, false);
  writeGridValues(output, wholeRow, box, converged, true);
  writeGridValues(output, wholeRow, box, flags, true);
}

std::string diagnosticsFileName(std::string_view stack) {
  constexpr std::string_view kEnding = ".dat";
  std::string_view stem = stack;
  // The comparison is strict, so ".dat" on its own becomes ".dat.fit.dat", while "g.DAT" becomes
  // "g.fit.dat".
  if (stem.size() > kEnding.size()) {
    const std::string_view ending = stem.substr(stem.size() - kEnding.size());
    if (std::equal(ending.begin(), ending.end(), kEnding.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      stem.remove_suffix(kEnding.size());
    }
  }
  return std::string(stem) + ".fit.dat";
}

std::string tecMapText(const GridBox& box, std::span<const long> tenths) {
  const auto line = [](const char* layout, double a, double b) {
    char text[200];
    std::snprintf(text, sizeof text, layout, a, b);
    return std::string(text);
  };
  const auto [low, high] = std::minmax_element(tenths.begin(), tenths.end());
  std::string text = "DSAA\n";
  // The counts become doubles through the lambda's parameters, so %5g prints 81 as "   81".
  text += line(" %5g%5g\n", box.nx, box.ny);
  text += line(" %10.3f%10.3f\n", box.xFirst, box.xLast);
  text += line(" %10.3f%10.3f\n", box.yFirst, box.yLast);
  text += line(" %13.5E%13.5E\n", static_cast<double>(*low), static_cast<double>(*high));
  for (int j = 0; j < box.ny; ++j) {
    for (int i = 0; i < box.nx; ++i) {
      char field[16];
      std::snprintf(field, sizeof field, " %5ld", tenths[static_cast<std::size_t>(j) * box.nx + i]);
      text += field;
      // A line ends after every sixteenth value and at the end of each row; for nx = 40, each row
      // takes lines of 16, 16 and 8 values.
      if (i % 16 == 15 || i == box.nx - 1) text += '\n';
    }
  }
  return text;
}

}  // namespace vprf
