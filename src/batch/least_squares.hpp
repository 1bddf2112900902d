#pragma once
// Local weighted least-squares fit of scattered station values onto the
// coarse map grid, and the small dense solver of its normal equations.
#include <array>
#include <cstdint>
#include <vector>

#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"

namespace vprf {

// Smallest pivot magnitude accepted by solveLinearSystem.
inline constexpr double singularPivotLimit = 1e-91;

// At most 5 x 5, stored column after column: element (r, c) at (r - 1) + 5 (c - 1).
using NormalMatrix = std::array<double, 25>;
using NormalVector = std::array<double, 5>;

// Gaussian elimination with partial pivoting on the rows, for n = 1..5. The
// upper row wins among pivots of equal magnitude. Returns 0, or the column k
// whose largest pivot magnitude is below singularPivotLimit (a and b then
// stay partly reduced). On success b holds the solution. The last pivot is
// used untested, so a zero there gives infinities or NaNs with status 0.
std::int32_t solveLinearSystem(int n, NormalMatrix& a, NormalVector& b);

// Scattered points (x longitude and y latitude in degrees, z the value) with
// a parallel list of weights. Entries 1..N are the stations, N+1..N+4 the
// corner points added by fitCoarseGrid, weight entry N+5 the running weight
// sum: so at most maxStations stations.
struct ScatterPoints {
  static constexpr int capacity = 10001;
  static constexpr int maxStations = capacity - 5;  // 9996
  std::vector<double> x = std::vector<double>(capacity);
  std::vector<double> y = std::vector<double>(capacity);
  std::vector<double> z = std::vector<double>(capacity);
  std::vector<double> weight = std::vector<double>(capacity);

  void set(int k, double xk, double yk, double zk) {  // entry k, 1-based
    const auto e = static_cast<std::size_t>(k - 1);
    x[e] = xk;
    y[e] = yk;
    z[e] = zk;
  }
};

// Fills the coarse grid (coarseNx x coarseNy nodes on xCoarse, yCoarse) from
// the stationCount points in entries 1..stationCount (1..maxStations, node
// counts 2..101). The weight of a point at distance (dx, dy) from a node is
// 1 / (dx^2 + weightOffset + dy^2)^weightExponent. First four corner points
// are appended, each the weighted mean of the stations; then every node gets
// the intercept of a weighted local plane through all points when there are
// more than minFitPoints of them, else their weighted mean. Returns the sum
// of the solver statuses (0 when every local system was solved).
std::int32_t fitCoarseGrid(int minFitPoints, int stationCount, const RunConfig& config,
                           const MapGeometry& geometry, ScatterPoints& points, GridArray& coarse);

}  // namespace vprf
