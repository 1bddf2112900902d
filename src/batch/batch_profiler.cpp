/*
 * Builds one job's six fine-grid layers. Layers 1-5 are fitted from the station table onto the
 * coarse grid, and layer 6 is the TEC map interpolated onto the coarse nodes; each layer is
 * clamped, regridded by splines onto the fine grid and copied into place. Every fine node's
 * topside (layers 3-5) is then refitted in parallel from layers 1, 2 and 6, and its peak-limit
 * lines are written afterwards in node order. Layers 3-5 are clamped again, and a second parallel
 * pass fills the diagnostics and the tally. work.coarseGrid and work.fineGrid are reused for every
 * layer, so each layer must be copied out before the next one starts.
 */
#include "batch/batch_profiler.hpp"

#include <cmath>
#include <cstddef>
#include <span>

#include "common/parallel_for.hpp"
#include "batch/batch_input.hpp"
#include "gridfile/grid_text.hpp"
#include "model/topside_fit.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

// Station value fitted into layers 1..5; the stations lie at x = longitude,
// y = latitude.
constexpr std::array<double BatchRow::*, 5> layerField{&BatchRow::foF2, &BatchRow::hmF2,
                                                      &BatchRow::hs, &BatchRow::tH, &BatchRow::hp};
// TEC map files hold tenths of a TEC unit.
constexpr double tecMapScale = 0.1;

// Values exactly at a bound are kept; for example, foF2 25 against {0.9, 19} becomes 19.
double clampToRange(double v, const LayerRange& range) {
  if (v < range.low) v = range.low;
  if (v > range.high) v = range.high;
  return v;
}

// Only the first nx by ny entries are touched, and the rest of the array keeps its contents.
void clampGrid(GridArray& grid, int nx, int ny, const LayerRange& range) {
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) grid(i, j) = clampToRange(grid(i, j), range);
}

// Cell index 1..n-1 of a position measured in node spacings from the first
// node: the truncated value plus 1, limited to the edge cells (an undefined
// position takes the first cell).
int cellIndex(double spacings, int n) {
  // For example, 2.7 spacings gives k = 3, the cell between nodes 3 and 4, while -1.5 gives k = 0
  // and so cell 1. A position beyond the last node takes cell n-1, so the weights below pass 1 and
  // the edge cell extends linearly.
  const double k = std::trunc(spacings) + 1.0;
  if (!(k > 0.0)) return 1;
  if (k >= n) return n - 1;
  return static_cast<int>(k);
}

// Reads the job's TEC map (one grid, values in tenths) and interpolates it
// bilinearly onto the coarse nodes; outside its box the edge cells extend.
std::int32_t readTecMapOntoCoarseGrid(TextUnit& tecMap, const RunConfig& config,
                                      const MapGeometry& geometry, MapWork& work) {
  // Rewound so that every job reads the map from its start, even after an earlier job has read it.
  tecMap.rewind();
  // The fine grid buffers the map's values; layer 6's regrid overwrites it only after they have
  // been carried onto the coarse grid.
  GridArray& z = work.fineGrid;
  GridBox box;
  if (!readGrid(tecMap, box, z)) return nodeCountOutOfRange;
  const std::int32_t nx = box.nx, ny = box.ny;
  const double x0 = box.xFirst, x1 = box.xLast, y0 = box.yFirst, y1 = box.yLast;
  for (int r = 1; r <= ny; ++r) {
    // Converts tenths to TEC units: a stored 235 becomes 23.5.
    for (int c = 1; c <= nx; ++c) z(c, r) = z(c, r) * tecMapScale;
  }
  auto rowLatitude = [&](int r) { return y0 + (r - 1) * (y1 - y0) / (ny - 1); };
  auto columnLongitude = [&](int c) { return x0 + (c - 1) * (x1 - x0) / (nx - 1); };

  for (int i = 1; i <= config.coarseNx; ++i) {
    for (int j = 1; j <= config.coarseNy; ++j) {
      const double x = geometry.xCoarse[static_cast<std::size_t>(i - 1)];
      const double y = geometry.yCoarse[static_cast<std::size_t>(j - 1)];
      // For example, with ny 11 over latitudes 30..80 and y = 52: 10 × 22 / 50 = 4.4, so cell 5
      // lies between rows at 50 and 55, and fy = (52 - 50) / 5 = 0.4.
      const int jy = cellIndex((ny - 1) * (y - y0) / (y1 - y0), ny);
      const int ix = cellIndex((x - x0) / (x1 - x0) * (nx - 1), nx);
      const double fy = (y - rowLatitude(jy)) / (rowLatitude(jy + 1) - rowLatitude(jy));
      const double fx = (x - columnLongitude(ix)) / (columnLongitude(ix + 1) - columnLongitude(ix));
      work.coarseGrid(i, j) = (1.0 - fy) * (fx * z(ix + 1, jy) + (1.0 - fx) * z(ix, jy)) +
                              fy * (fx * z(ix + 1, jy + 1) + (1.0 - fx) * z(ix, jy + 1));
    }
  }
  return batchOk;
}

}  // namespace

// For example, 723 gives 7 points and end condition 2, while 312 gives the minimum of 5 points.
// -123 gives hundreds -1, hence 5 points, and tens (-123 + 100) / 10 = -2, hence natural ends.
MapOptions mapOptions(std::int32_t auxMode) {
  const std::int32_t hundreds = auxMode / 100;
  return {hundreds <= 4 ? 5 : hundreds, (auxMode - 100 * hundreds) / 10};
}

std::int32_t runBatchProfiler(const BatchTable& table, TextUnit* tecMap, const DateStamp& stamp,
                              const RunConfig& config, MapGeometry& geometry, MapLayers& layers,
                              MapWork& work, const ModelTables& tables,
                              std::span<FitWorkspace> scratches, TextUnit& console, TextUnit& report) {
  const MapOptions options = mapOptions(config.fit.auxMode);
  const std::int32_t n = table.count;
  if (n < 0) {
    writeList(report, {std::int32_t{negativeRecordCount}, n});
    return negativeRecordCount;
  }
  if (kLayerCount < 0) {
    writeList(report, {std::int32_t{negativeLayerCount}, std::int32_t{kLayerCount}});
    return negativeLayerCount;
  }
  // The node counts must lie in 2..101 and are checked before any axis is built or any node is
  // indexed.
  if (!isValidNodeCount(config.coarseNx) || !isValidNodeCount(config.coarseNy) ||
      !isValidNodeCount(config.fineNx) || !isValidNodeCount(config.fineNy))
    return nodeCountOutOfRange;
  if (n > ScatterPoints::maxStations) return tooManyStations;
  if (n == 0) return emptyTable;

  buildGridAxes(config, geometry);
  const int coarseNx = config.coarseNx, coarseNy = config.coarseNy;
  const int fineNx = config.fineNx, fineNy = config.fineNy;

  for (int k = 1; k <= kLayerCount; ++k) {
    const LayerRange& range = layerRange[static_cast<std::size_t>(k - 1)];
    if (k <= 5) {
      const auto field = layerField[static_cast<std::size_t>(k - 1)];
      for (int r = 1; r <= n; ++r) {
        const BatchRow& row = table.row(r);
        // Stations are placed at x = longitude and y = latitude, and the member pointer picks the
        // value: k = 2 takes hmF2.
        work.points.set(r, row.longitude, row.latitude, row.*field);
      }
      // On a positive return, layers 1..k-1 already hold this job's values and the others still
      // hold earlier jobs' values.
      if (fitCoarseGrid(options.minFitPoints, n, config, geometry, work.points, work.coarseGrid) > 0)
        return failedLocalFit;
    } else {
      // Checked only on reaching layer 6, so a missing map fails after layers 1-5 have already
      // been rewritten.
      if (tecMap == nullptr) return missingTecMap;
      const std::int32_t status = readTecMapOntoCoarseGrid(*tecMap, config, geometry, work);
      if (status != batchOk) return status;
    }
    clampGrid(work.coarseGrid, coarseNx, coarseNy, range);
    regridBySplines(options.splineEndCondition, config, geometry, work.coarseGrid, work.fineGrid,
                    work.regrid);
    GridArray& layer = layers.layer(k);
    for (int i = 1; i <= fineNx; ++i)
      for (int j = 1; j <= fineNy; ++j) layer(i, j) = work.fineGrid(i, j);
  }
  // Clamped again after every layer is built, because the spline regrid can leave fine values
  // outside the range that the coarse grid was clamped to.
  for (int k = 1; k <= kLayerCount; ++k)
    clampGrid(layers.layer(k), fineNx, fineNy, layerRange[static_cast<std::size_t>(k - 1)]);

  // Topside refit at every node: Hs, tH and Hp follow from foF2, hmF2 and TEC.
  // A node reads layers 1, 2 and 6 and writes only its own entries of layers
  // 3-5, so the nodes are independent.
  const std::size_t nodeCount = static_cast<std::size_t>(fineNx) * static_cast<std::size_t>(fineNy);
  // node = (i-1)·fineNy + (j-1): with fineNy 81, node 163 gives i = 3 and j = 2. The worker index
  // picks the scratch that the refit uses.
  parallelFor(nodeCount, scratches.size(), [&](std::size_t node, std::size_t worker) {
    const int i = static_cast<int>(node / static_cast<std::size_t>(fineNy)) + 1;
    const int j = static_cast<int>(node % static_cast<std::size_t>(fineNy)) + 1;
    ProfilePoint point;
    point.magneticLatitude = kFromLatitudeMap;
    point.latitude = geometry.yFine[static_cast<std::size_t>(j - 1)];
    point.longitude = geometry.xFine[static_cast<std::size_t>(i - 1)];
    point.foF2 = layers.layer(1)(i, j);
    point.hmF2 = layers.layer(2)(i, j);
    point.tec = layers.layer(6)(i, j);
    const FitResult fit = fitPoint(stamp, point, tables, config.fit, scratches[worker]);
    // The status is stored rather than written here, so the console lines keep node order whatever
    // the thread timing.
    work.nodePeakStatus[node] = peakStatus(fit);
    work.nodeFlags[node] = fit.flags;
    layers.layer(3)(i, j) = point.hs;
    layers.layer(4)(i, j) = point.tH;
    layers.layer(5)(i, j) = point.hp;
  });
  for (std::size_t node = 0; node < nodeCount; ++node) {
    if (work.nodePeakStatus[node] != 0) writePeakLimitLine(console, work.nodePeakStatus[node], kPointTag);
  }
  // The refit can produce Hs, tH or Hp outside their ranges, so they are clamped once more.
  for (int k = 3; k <= 5; ++k)
    clampGrid(layers.layer(k), fineNx, fineNy, layerRange[static_cast<std::size_t>(k - 1)]);

  // The diagnostics of the layers as written: the profile of each node's
  // six values against its TEC, the fit's flags and the clamps.
  MapDiagnostics& diagnostics = work.diagnostics;
  // This second pass runs after every clamp, so the diagnostics describe the layers as they are
  // written.
  parallelFor(nodeCount, scratches.size(), [&](std::size_t node, std::size_t worker) {
    const int i = static_cast<int>(node / static_cast<std::size_t>(fineNy)) + 1;
    const int j = static_cast<int>(node % static_cast<std::size_t>(fineNy)) + 1;
    std::uint32_t flags = work.nodeFlags[node];
    for (int k = 1; k <= kLayerCount; ++k) {
      const double v = layers.layer(k)(i, j);
      const LayerRange& range = layerRange[static_cast<std::size_t>(k - 1)];
      // A value at or beyond a bound counts as clamped, even one fitted exactly at range.low.
      if (v <= range.low || v >= range.high) flags |= layerClampFlag[static_cast<std::size_t>(k - 1)];
    }
    const ProfileParameters written =
        makeProfileParameters(layers.layer(1)(i, j), layers.layer(2)(i, j), layers.layer(3)(i, j),
                              layers.layer(4)(i, j), layers.layer(5)(i, j));
    // A positive misfit means the node's profile holds more TEC than layer 6 gives.
    const double misfit = profileTec(written, config.fit, scratches[worker]) - layers.layer(6)(i, j);
    diagnostics.misfit(i, j) = misfit;
    diagnostics.converged(i, j) = fitConverged(misfit, written.tH, written.hp) ? 1.0 : 0.0;
    diagnostics.flags(i, j) = static_cast<double>(flags);
  });
  // Reset so that the tally covers only this job's nodes.
  work.nodeFits = {};
  const bool dateMissing = !tables.indexTable.holds(stamp.year, stamp.month, stamp.day);
  for (int i = 1; i <= fineNx; ++i) {
    for (int j = 1; j <= fineNy; ++j) work.nodeFits.add(diagnostics.converged(i, j) != 0.0, dateMissing);
  }
  return batchOk;
}

}  // namespace vprf
