#include "batch/grid_files.hpp"

#include <array>
#include <cstddef>
#include <span>

#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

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

void writeGridStack(TextUnit& output, const Format& rowFormat, const RunConfig& config,
                    const MapGeometry& geometry, const MapLayers& layers) {
  const Format title = Format::parse("(A)");
  const Format counts = Format::parse("(1x,5I5)");
  const Format range = Format::parse("(1x,15F10.3)");
  const Format valueRange = Format::parse("(1x,15E13.5)");
  const int nx = config.fineNx;
  const int ny = config.fineNy;
  const double xFirst = geometry.xFine[0];
  const double xLast = geometry.xFine[static_cast<std::size_t>(nx - 1)];
  const double yFirst = geometry.yFine[0];
  const double yLast = geometry.yFine[static_cast<std::size_t>(ny - 1)];

  std::array<FormatItem, kMaxNodes> row{};
  const std::span<const FormatItem> rowItems(row.data(), static_cast<std::size_t>(nx));
  for (int k = 1; k <= kLayerCount; ++k) {
    const GridArray& layer = layers.layer(k);
    const MapStats stats = computeMapStats(layer, 1, nx, 1, ny);
    writeFormatted(output, title, {std::string_view("DSAA")});
    writeFormatted(output, counts, {nx, ny});
    writeFormatted(output, range, {xFirst, xLast});
    writeFormatted(output, range, {yFirst, yLast});
    writeFormatted(output, valueRange, {stats.minimum, stats.maximum});
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) row[static_cast<std::size_t>(i - 1)] = layer(i, j);
      writeFormatted(output, rowFormat, rowItems);
    }
  }
  output.close();
}

}  // namespace vprf
