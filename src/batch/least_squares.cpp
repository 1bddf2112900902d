/*
 * Fits scattered station values onto the coarse grid with inverse-distance-weighted local planes,
 * and solves the small normal systems this needs. fitCoarseGrid first appends four corner points,
 * each the weighted mean of the stations. For every coarse node it then normalises the weights
 * over stations and corners, builds the 3 x 3 normal equations of a plane centred on that node and
 * passes them to solveLinearSystem. The first unknown is the node value. The weight list in
 * ScatterPoints is overwritten at every node, and its entry m + 1 holds the sum.
 */
#include "batch/least_squares.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vprf {

namespace {

std::size_t at(int k) { return static_cast<std::size_t>(k - 1); }  // 1-based entry k
// Column-major index of the 1-based element (r, c) of a 5 x 5 matrix: (2, 3) maps to 1 + 5 * 2 =
// 11.
std::size_t at(int r, int c) { return static_cast<std::size_t>((r - 1) + 5 * (c - 1)); }

// The offset keeps the weight finite when a point sits on the node; with offset 0 and a positive
// exponent, dx = dy = 0 would give 1 / 0.
double inverseDistanceWeight(double dx, double dy, double offset, double exponent) {
  return 1.0 / std::pow(dx * dx + offset + dy * dy, exponent);
}

}  // namespace

std::int32_t solveLinearSystem(int n, NormalMatrix& a, NormalVector& b) {
  if (n < 1) return 0;
  if (n == 1) {
    b[0] = b[0] / a[0];
    return 0;
  }
  for (int k = 1; k <= n - 1; ++k) {
    double largest = 0.0;
    int p = k;
    for (int i = k; i <= n; ++i) {
      const double magnitude = std::abs(a[at(i, k)]);
      if (magnitude > largest) {
        largest = magnitude;
        p = i;
      }
    }
    // The status is the 1-based column that failed, so a caller summing statuses can get more than
    // one per failed system: a failure at column 2 adds 2.
    if (largest < singularPivotLimit) return k;
    if (p != k) {
      std::swap(b[at(k)], b[at(p)]);
      // Columns left of k are never read again, so the row swap starts at column k.
      for (int j = k; j <= n; ++j) std::swap(a[at(k, j)], a[at(p, j)]);
    }
    for (int i = k + 1; i <= n; ++i) {
      const double f = -(a[at(i, k)] / a[at(k, k)]);
      b[at(i)] = b[at(i)] + f * b[at(k)];
      // Entry (i, k) is left as it is rather than zeroed, because it is never read again.
      for (int j = k + 1; j <= n; ++j) a[at(i, j)] = a[at(i, j)] + f * a[at(k, j)];
    }
  }
  b[at(n)] = b[at(n)] / a[at(n, n)];
  for (int i = n - 1; i >= 1; --i) {
    double s = b[at(i)];
    for (int j = i + 1; j <= n; ++j) s = s - a[at(i, j)] * b[at(j)];
    b[at(i)] = s / a[at(i, i)];
  }
  return 0;
}

std::int32_t fitCoarseGrid(int minFitPoints, int stationCount, const RunConfig& config,
                           const MapGeometry& geometry, ScatterPoints& points, GridArray& coarse) {
  assert(stationCount >= 0 && stationCount <= ScatterPoints::maxStations);
  const double offset = config.weightOffset;
  const double exponent = config.weightExponent;
  const int nx = config.coarseNx;
  const int ny = config.coarseNy;

  // Corner points: south-west, north-west, south-east, north-east.
  const std::array<std::pair<double, double>, 4> corners{{
      {geometry.xCoarse[0], geometry.yCoarse[0]},
      {geometry.xCoarse[0], geometry.yCoarse[at(ny)]},
      {geometry.xCoarse[at(nx)], geometry.yCoarse[0]},
      {geometry.xCoarse[at(nx)], geometry.yCoarse[at(ny)]},
  }};
  // Corner entries are written only after their own sums, so each corner is the mean of the
  // stations alone and never weights another corner. With no stations both sums stay 0 and the
  // corner gets 0 / 0.
  for (int c = 0; c < 4; ++c) {
    const auto [x0, y0] = corners[static_cast<std::size_t>(c)];
    double weightedSum = 0.0;
    double weightSum = 0.0;
    for (int k = 1; k <= stationCount; ++k) {
      const double w = inverseDistanceWeight(points.x[at(k)] - x0, points.y[at(k)] - y0, offset, exponent);
      weightedSum = weightedSum + w * points.z[at(k)];
      weightSum = weightSum + w;
    }
    points.set(stationCount + 1 + c, x0, y0, weightedSum / weightSum);
  }
  // m counts stations plus corners; the weight list uses entries 1..m and m + 1 for their sum.
  const int m = stationCount + 4;

  std::int32_t failures = 0;
  NormalMatrix a{};
  NormalVector b{};
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      const double x0 = geometry.xCoarse[at(i)];
      const double y0 = geometry.yCoarse[at(j)];
      // Weights normalised to a sum of one; the sum is kept in entry M + 1.
      double& weightSum = points.weight[at(m + 1)];
      weightSum = 0.0;
      for (int k = 1; k <= m; ++k) {
        points.weight[at(k)] = inverseDistanceWeight(points.x[at(k)] - x0, points.y[at(k)] - y0, offset, exponent);
        weightSum = weightSum + points.weight[at(k)];
      }
      // After normalising, s0 below comes to 1 up to rounding.
      for (int k = 1; k <= m; ++k) points.weight[at(k)] = points.weight[at(k)] / weightSum;

      double s0 = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
      double t0 = 0.0, tx = 0.0, ty = 0.0;
      for (int k = 1; k <= m; ++k) {
        const double w = points.weight[at(k)];
        const double z = points.z[at(k)];
        // Offsets are taken from the node, so the plane's intercept c0 is the fitted value at the
        // node itself.
        const double dx = points.x[at(k)] - x0;
        const double dy = points.y[at(k)] - y0;
        s0 = s0 + w;
        sx = sx + w * dx;
        sy = sy + w * dy;
        sxx = sxx + w * (dx * dx);
        sxy = sxy + w * dx * dy;
        syy = syy + w * (dy * dy);
        t0 = t0 + w * z;
        tx = tx + w * z * dx;
        ty = ty + w * z * dy;
      }
      // Normal equations of z ~ c0 + c1 dx + c2 dy.
      a[at(1, 1)] = s0;
      a[at(1, 2)] = sx;
      a[at(1, 3)] = sy;
      a[at(2, 1)] = sx;
      a[at(2, 2)] = sxx;
      a[at(2, 3)] = sxy;
      a[at(3, 1)] = sy;
      a[at(3, 2)] = sxy;
      a[at(3, 3)] = syy;
      b[0] = t0;
      b[1] = tx;
      b[2] = ty;
      // With m <= minFitPoints nothing is solved and b[0] keeps t0, the weighted mean, since the
      // weights sum to one. a and b are fully rewritten before each node. After a failed solve,
      // b[0] holds whatever the partial reduction left in it.
      if (m > minFitPoints) failures += solveLinearSystem(3, a, b);
      coarse(i, j) = b[0];
    }
  }
  return failures;
}

}  // namespace vprf
