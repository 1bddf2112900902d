#pragma once
// Station tables and maps shared by the batch profiler, the grid files and
// the sounding pass. They live for the whole run and are overwritten job by job.
#include <array>
#include <cstdint>
#include <vector>

#include <vprf/profile.hpp>

#include "gridfile/grid_array.hpp"

namespace vprf {

// One station of a station table: its fitted profile's shape, where it is
// and when.
struct BatchRow : ProfileShape {
  double magneticLatitude = 0.0;       // degrees
  double latitude = 0.0;               // degrees north
  double longitude = 0.0;              // degrees east
  double tec = 0.0;                    // TEC units
  double utHour = 0.0;                 // hour of the day, UT
  double days = 0.0;                   // days since 2000-01-01 0 UT
};
// The date and time a row was read with: year, month, day, hour, minute.
using RowStamp = std::array<std::int32_t, 5>;

struct BatchTable {
  static constexpr std::int32_t capacity = 30000;
  std::int32_t count = 0;  // N, rows 1..N valid
  std::vector<BatchRow> rows = std::vector<BatchRow>(capacity);      // row r at rows[r - 1]
  std::vector<RowStamp> stamps = std::vector<RowStamp>(capacity);    // kept with each row

  BatchRow& row(std::int32_t r) { return rows[static_cast<std::size_t>(r - 1)]; }
  const BatchRow& row(std::int32_t r) const { return rows[static_cast<std::size_t>(r - 1)]; }
};

inline constexpr int kLayerCount = 6;  // foF2, hmF2, Hs, tH, Hp, TEC

// Statuses of the map stages; the driver reports status + 2000 and ends the job.
enum BatchStatus : std::int32_t {
  batchOk = 0,
  negativeRecordCount = -10,
  negativeLayerCount = -20,
  missingTecMap = -30,
  nodeCountOutOfRange = -40,  // configuration, grid stack header or TEC map header
  tooManyStations = -50,
  emptyTable = -60,
  failedLocalFit = -70,
};

// Node axes of the coarse and fine grids over the map box (first n used).
struct MapGeometry {
  std::array<double, kMaxNodes> xCoarse{}, yCoarse{}, xFine{}, yFine{};
};

// Six layers on the fine grid: 1 foF2, 2 hmF2, 3 Hs, 4 tH, 5 Hp, 6 TEC.
struct MapLayers {
  std::array<GridArray, kLayerCount> layers;
  GridArray& layer(int k) { return layers[static_cast<std::size_t>(k - 1)]; }
  const GridArray& layer(int k) const { return layers[static_cast<std::size_t>(k - 1)]; }
};

// How well each fine node's profile, as the six layers give it, holds its
// TEC: the modelled minus the layer's TEC (TEC units, signed), 1 where the
// node converged (fitConverged) else 0, and the node's FitFlag bits, all as
// doubles on the grid of the layers.
struct MapDiagnostics {
  GridArray misfit, converged, flags;
};

}  // namespace vprf
