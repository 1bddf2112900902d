// Grid files of the library: whole files read and written through the
// grid text of the map modes (gridfile/grid_text.hpp).
#include <vprf/grid.hpp>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <vprf/errors.hpp>

#include "gridfile/grid_axes.hpp"
#include "gridfile/grid_text.hpp"
#include "textio/fatal_error.hpp"
#include "textio/format.hpp"
#include "textio/list_input.hpp"
#include "textio/output_file.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

std::vector<double> layerValues(const GridArray& z, int nx, int ny) {
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(nx * ny));
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) values.push_back(z(i, j));
  }
  return values;
}

// The header's box and the nodes the program computes with over it.
void takeBoxAxes(const GridBox& box, Grid& grid) {
  grid.lonFirst = box.xFirst;
  grid.lonLast = box.xLast;
  grid.latFirst = box.yFirst;
  grid.latLast = box.yLast;
  grid.lon = nodeAxis(box.xFirst, box.xLast, static_cast<std::size_t>(box.nx));
  grid.lat = nodeAxis(box.yFirst, box.yLast, static_cast<std::size_t>(box.ny));
}

bool onlyBlankLinesFollow(TextUnit& input);

// Reads a stack's fit diagnostics from the start: exactly three grids of one
// box. False (grid left unchanged) for anything else, which is then read as
// a six-grid stack with that reader's diagnostics.
bool readDiagnostics(TextUnit& input, GridArray& z, Grid& grid) {
  Grid diagnostics;
  GridBox first;
  try {
    for (std::size_t k = 0; k < kDiagnosticLayerCount; ++k) {
      GridBox box;
      if (!readGrid(input, box, z)) return false;
      if (k == 0) first = box;
      if (box.nx != first.nx || box.ny != first.ny || box.xFirst != first.xFirst ||
          box.xLast != first.xLast || box.yFirst != first.yFirst || box.yLast != first.yLast) {
        return false;
      }
      diagnostics.layers.push_back(layerValues(z, box.nx, box.ny));
    }
    if (!onlyBlankLinesFollow(input)) return false;
  } catch (const FatalError&) {
    return false;
  }
  takeBoxAxes(first, diagnostics);
  grid = std::move(diagnostics);
  return true;
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

bool onlyBlankLinesFollow(TextUnit& input) {
  while (const auto line = input.nextLine()) {
    if (!isBlank(*line)) return false;
  }
  return true;
}

void requireGridFile(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) {
    throw std::filesystem::filesystem_error(
        "grid file does not exist", path, std::make_error_code(std::errc::no_such_file_or_directory));
  }
}

// A value the row layout cannot show comes out as asterisks and the file
// could not be read back: refused, with the value and the layout named.
// Each value is laid out alone, as its own field of a row.
void requireRowFit(const std::vector<double>& layer, const Format& layout,
                   std::string_view rowFormat) {
  std::vector<std::string> records;
  for (const double v : layer) {
    records.clear();
    const FormatItem item = v;
    layout.layout({&item, 1}, records);
    for (const std::string& record : records) {
      if (record.find('*') != std::string::npos) {
        std::ostringstream text;
        text.precision(17);
        text << "grid value " << v << " does not fit the row format " << rowFormat;
        throw std::invalid_argument(text.str());
      }
    }
  }
}

// The unit the library reads and writes grid text on; no message names its
// number (faults of the text name the file and the line).
constexpr int kGridUnit = 12;

// A grid's text that ends early or holds a malformed value:
// "g.dat:5: the file ends within a grid", "g.dat:3: Bad real number in item 1
// of list input" (the line read last).
InputError textFault(const std::filesystem::path& path, const TextUnit& input, const ListInputError& fault) {
  const ReadOutcome& outcome = fault.outcome();
  const std::string what =
      outcome.status == ReadStatus::EndOfFile ? std::string("the file ends within a grid") : outcome.message;
  return InputError(path.string() + ":" + std::to_string(input.linesRead()) + ": " + what);
}

std::string nodeCountMessage(const std::filesystem::path& path) {
  return "Grid file '" + path.string() + "': node counts outside 2..101";
}

// The configuration file's notation of a row layout: "(1x,25F8.2)".
std::string rowFormatText(const GridRowLayout& rows) {
  if (rows.valuesPerLine < 1 || rows.valuesPerLine > 999 || rows.width < 1 || rows.width > 99 ||
      rows.decimals < 0 || rows.decimals >= rows.width) {
    throw std::invalid_argument("a grid row layout has 1..999 values per line of 1..99 columns "
                                "with 0..width - 1 decimals, not " +
                                std::to_string(rows.valuesPerLine) + " of " +
                                std::to_string(rows.width) + " with " +
                                std::to_string(rows.decimals));
  }
  const char letter = rows.notation == GridRowLayout::Notation::fixed ? 'F' : 'E';
  return "(1x," + std::to_string(rows.valuesPerLine) + letter + std::to_string(rows.width) + "." +
         std::to_string(rows.decimals) + ")";
}

}  // namespace

Grid readGridFile(const std::filesystem::path& path) {
  requireGridFile(path);
  Grid grid;
  TextUnit input(kGridUnit);
  try {
    input.open(path.string());
    auto single = std::make_unique<GridArray>();
    GridBox box;
    if (!readGrid(input, box, *single)) throw InputError(nodeCountMessage(path));
    if (onlyBlankLinesFollow(input)) {
      takeBoxAxes(box, grid);
      grid.layers.push_back(layerValues(*single, box.nx, box.ny));
      return grid;
    }
    input.rewind();
    if (readDiagnostics(input, *single, grid)) return grid;
    // A stack, read as the sounding modes read it.
    single.reset();
    input.rewind();
    auto layers = std::make_unique<std::array<GridArray, kStackLayerCount>>();
    GridBox stackBox;
    if (!readStackGrids(input, stackBox, *layers)) throw InputError(nodeCountMessage(path));
    takeBoxAxes(stackBox, grid);
    for (const GridArray& layer : *layers) {
      grid.layers.push_back(layerValues(layer, stackBox.nx, stackBox.ny));
    }
  } catch (const ListInputError& fault) {
    throw textFault(path, input, fault);
  } catch (const FatalError& fault) {
    throw InputError(fault.what());
  }
  return grid;
}

std::vector<std::size_t> gridEndLines(const std::filesystem::path& path) {
  requireGridFile(path);
  std::vector<std::size_t> ends;
  TextUnit input(kGridUnit);
  try {
    input.open(path.string());
    std::size_t lastText = 0;
    while (const auto line = input.nextLine()) {
      if (!isBlank(*line)) lastText = input.linesRead();
    }
    input.rewind();
    auto values = std::make_unique<GridArray>();
    while (input.linesRead() < lastText) {
      GridBox box;
      if (!readGrid(input, box, *values)) throw InputError(nodeCountMessage(path));
      ends.push_back(input.linesRead());
    }
  } catch (const ListInputError& fault) {
    throw textFault(path, input, fault);
  } catch (const FatalError& fault) {
    throw InputError(fault.what());
  }
  return ends;
}

void writeGridFile(const std::filesystem::path& path, const Grid& grid, const GridRowLayout& rows) {
  writeGridFile(path, grid, rowFormatText(rows));
}

void writeGridFile(const std::filesystem::path& path, const Grid& grid,
                   std::string_view rowFormat) {
  const std::size_t nx = grid.lon.size();
  const std::size_t ny = grid.lat.size();
  if (!isValidNodeCount(static_cast<std::int32_t>(std::min<std::size_t>(nx, 1000))) ||
      !isValidNodeCount(static_cast<std::int32_t>(std::min<std::size_t>(ny, 1000)))) {
    throw std::invalid_argument("a grid has 2 to 101 nodes along each axis, not " +
                                std::to_string(nx) + " x " + std::to_string(ny));
  }
  if (grid.layers.size() != 1 && grid.layers.size() != kStackLayerCount) {
    throw std::invalid_argument("a grid file holds 1 or 6 layers, not " +
                                std::to_string(grid.layers.size()));
  }
  // Geographic nodes; farther values would not fit the header's F10.3.
  for (const double v : grid.lon) {
    if (!std::isfinite(v)) throw std::invalid_argument("a longitude is not finite");
    if (std::abs(v) > 360.0) throw std::invalid_argument("a longitude lies outside -360..360");
  }
  for (const double v : grid.lat) {
    if (!std::isfinite(v)) throw std::invalid_argument("a latitude is not finite");
    if (std::abs(v) > 90.0) throw std::invalid_argument("a latitude lies outside -90..90");
  }
  std::optional<Format> layout;
  try {
    layout = Format::parse(rowFormat);
  } catch (const FatalError& fault) {
    throw std::invalid_argument(std::string("row format: ") + fault.what());
  }

  const GridBox box{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny), grid.lon.front(),
                    grid.lon.back(), grid.lat.front(), grid.lat.back()};
  auto z = std::make_unique<GridArray>();
  std::ostringstream text;
  try {
    TextUnit output(kGridUnit, &text);
    for (const std::vector<double>& layer : grid.layers) {
      if (layer.size() != nx * ny) {
        throw std::invalid_argument("a layer has " + std::to_string(layer.size()) +
                                    " values, not nx ny = " + std::to_string(nx * ny));
      }
      for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
          const double v = layer[i + nx * j];
          if (!std::isfinite(v)) throw std::invalid_argument("a grid value is not finite");
          (*z)(static_cast<int>(i + 1), static_cast<int>(j + 1)) = v;
        }
      }
      requireRowFit(layer, *layout, rowFormat);
      writeGrid(output, *layout, box, *z);
    }
  } catch (const FatalError& fault) {
    throw std::invalid_argument(std::string("row format: ") + fault.what());
  }

  // The whole text at once, by the rule of every output: a write that fails
  // (a full disk, a missing folder) is an error and leaves the name as it was.
  writeWholeFile(path.string(), text.str(), "Cannot write grid file");
}

}  // namespace vprf
