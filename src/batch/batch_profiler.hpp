#pragma once
// The batch profiler: the station table and the job's TEC map become six
// maps on the fine grid (foF2, hmF2, Hs, tH, Hp, TEC), with the topside
// refitted by the point profiler at every fine node.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"
#include "batch/least_squares.hpp"
#include "batch/splines.hpp"
#include "batch/record_point_profilers.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

class TextUnit;

// Clamp range of a map layer.
struct LayerRange {
  double low, high;
};
// Layers 1..6 at entries 0..5: foF2 MHz, hmF2 km, Hs km, tH km, Hp km, TEC units.
inline constexpr std::array<LayerRange, kLayerCount> layerRange{{
    {0.9, 19.0}, {90.0, 900.0}, {4.0, 800.0}, {250.0, 7500.0}, {90.0, 9000.0}, {0.1, 99.0}}};

// Flag of the clamp of layers 1..6.
inline constexpr std::array<FitFlag, kLayerCount> layerClampFlag{
    kFoF2Limited, kHmF2Limited, kHsLimited, kTHLimited, kHpLimited, kTecLimited};

// Map options from the auxiliary mode digits.
struct MapOptions {
  int minFitPoints;        // hundreds digit (truncated), at least 5
  int splineEndCondition;  // tens digit, signed like auxMode: <= 0 natural, >= 1 parabolic ends
};
MapOptions mapOptions(std::int32_t auxMode);

// Working storage of the map stages, allocated once and reused by every job.
struct MapWork {
  ScatterPoints points;
  GridArray coarseGrid;  // the current layer on the coarse grid
  GridArray fineGrid;    // the current layer on the fine grid; also buffers the TEC map rows
  RegridWork regrid;
  // Peak-limit status of each fine node's refit, written out in node order.
  std::vector<std::int32_t> nodePeakStatus = std::vector<std::int32_t>(kMaxNodes * kMaxNodes);
  // The FitFlag bits of each fine node's refit.
  std::vector<std::uint32_t> nodeFlags = std::vector<std::uint32_t>(kMaxNodes * kMaxNodes);
  // The maps' fit diagnostics, and the tally of the last completed refit of
  // all nodes, counting the nodes not converged by these diagnostics.
  MapDiagnostics diagnostics;
  FitTally nodeFits;
};

// Builds all six layers for the date and time in stamp (year to minute) and
// returns batchOk or a BatchStatus:
// - negativeRecordCount, negativeLayerCount: also written with the count as a
//   list-directed line on the report unit;
// - nodeCountOutOfRange: a coarse or fine count of the configuration, or an
//   axis count of the TEC map, outside 2..101;
// - tooManyStations (more than ScatterPoints::maxStations), emptyTable;
// - missingTecMap: tecMap is null when layer 6 is reached;
// - failedLocalFit: a local plane could not be solved; the layers then mix
//   this job's and earlier ones and must not be used.
// The node refits run side by side, one per scratch in `scratches` (at least
// one); their out-of-range lines reach the console in node order (i outer, j
// inner), so the console and the maps do not depend on the number of
// scratches. work.diagnostics holds, for the six layers as they are
// written (after every clamp), each node's misfit, convergence and flags
// (mapDiagnostics); work.nodeFits counts the nodes and those that did not
// converge by that account. The TEC map is read from its start; a short or malformed one
// throws FatalError.
std::int32_t runBatchProfiler(const BatchTable& table, TextUnit* tecMap, const DateStamp& stamp,
                              const RunConfig& config, MapGeometry& geometry, MapLayers& layers,
                              MapWork& work, const ModelTables& tables,
                              std::span<FitWorkspace> scratches, TextUnit& console, TextUnit& report);

}  // namespace vprf
