// Normal-equation solver and the local weighted plane fit onto the coarse grid.
#include "batch/least_squares.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vprf {
namespace {

// Matrix from rows (n x n, n <= 3), into the column-major 5 x 5 storage.
NormalMatrix fromRows(const std::vector<std::vector<double>>& rows) {
  NormalMatrix a{};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) a[r + 5 * c] = rows[r][c];
  return a;
}

TEST(SolveLinearSystem, SingularPivotsReportTheirColumn) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::int32_t status;
  };
  const Case cases[] = {
      {"first column zero", {{0, 2, 3}, {0, 1, 4}, {0, 5, 6}}, 1},
      {"second pivot zero", {{1, 2, 0}, {0, 0, 1}, {0, 0, 1}}, 2},
      {"pivot just below the limit", {{1e-92, 1, 0}, {0, 1, 0}, {0, 0, 1}}, 1},
  };
  for (const Case& c : cases) {
    NormalMatrix a = fromRows(c.rows);
    NormalVector b{1, 2, 3};
    EXPECT_EQ(solveLinearSystem(3, a, b), c.status) << c.name;
  }
}

TEST(SolveLinearSystem, LastPivotIsUsedUntested) {
  NormalMatrix a = fromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}});
  NormalVector b{1, 2, 3};
  EXPECT_EQ(solveLinearSystem(3, a, b), 0);
  EXPECT_FALSE(std::isfinite(b[2]));
}

TEST(SolveLinearSystem, SolvesWithRowExchanges) {
  // A zero first pivot forces an exchange; solution (1, -2, 3).
  NormalMatrix a = fromRows({{0, 2, 1}, {4, 1, -1}, {2, -3, 5}});
  NormalVector b{-1, -1, 23};
  ASSERT_EQ(solveLinearSystem(3, a, b), 0);
  EXPECT_NEAR(b[0], 1.0, 1e-14);
  EXPECT_NEAR(b[1], -2.0, 1e-14);
  EXPECT_NEAR(b[2], 3.0, 1e-14);

  NormalMatrix one{};
  one[0] = 4.0;
  NormalVector rhs{2.0};
  ASSERT_EQ(solveLinearSystem(1, one, rhs), 0);
  EXPECT_EQ(rhs[0], 0.5);
}

TEST(SolveLinearSystem, UpperRowWinsAmongEqualPivots) {
  // The pivot row ends up as row 1 of the reduced matrix.
  struct Case {
    double a11, a21;
    double pivot;
  };
  const Case cases[] = {{1.0, -1.0, 1.0}, {-2.0, 2.0, -2.0}, {1.0, -3.0, -3.0}};
  for (const Case& c : cases) {
    NormalMatrix a = fromRows({{c.a11, 1.0}, {c.a21, 2.0}});
    NormalVector b{1.0, 1.0};
    ASSERT_EQ(solveLinearSystem(2, a, b), 0);
    EXPECT_EQ(a[0], c.pivot) << c.a11 << " " << c.a21;
  }
}

// Evenly spaced axes of a small coarse grid.
struct SmallGrid {
  RunConfig config;
  MapGeometry geometry;
  SmallGrid(int nx, int ny, double x0, double x1, double y0, double y1) {
    config.coarseNx = nx;
    config.coarseNy = ny;
    for (int k = 0; k < nx; ++k) geometry.xCoarse[static_cast<std::size_t>(k)] = x0 + k * (x1 - x0) / (nx - 1);
    for (int k = 0; k < ny; ++k) geometry.yCoarse[static_cast<std::size_t>(k)] = y0 + k * (y1 - y0) / (ny - 1);
  }
};

// Independent reference: weighted plane z ~ c0 + c1 dx + c2 dy at (x0, y0)
// by Cramer's rule, or the weighted mean.
double referenceFit(const std::vector<std::array<double, 3>>& pts, double x0, double y0, bool plane) {
  double s[3][3] = {}, t[3] = {}, sum = 0.0;
  for (const auto& p : pts) sum += 1.0 / std::pow(std::pow(p[0] - x0, 2) + 0.01 + std::pow(p[1] - y0, 2), 1.5);
  for (const auto& p : pts) {
    const double w = 1.0 / std::pow(std::pow(p[0] - x0, 2) + 0.01 + std::pow(p[1] - y0, 2), 1.5) / sum;
    const double v[3] = {1.0, p[0] - x0, p[1] - y0};
    for (int r = 0; r < 3; ++r) {
      t[r] += w * p[2] * v[r];
      for (int c = 0; c < 3; ++c) s[r][c] += w * v[r] * v[c];
    }
  }
  if (!plane) return t[0];
  auto det = [](double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double m0[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m0[r][c] = c == 0 ? t[r] : s[r][c];
  return det(m0) / det(s);
}

TEST(FitCoarseGrid, StationOnACornerNodeWeighsOneThousand) {
  SmallGrid g(3, 3, 0.0, 10.0, 40.0, 50.0);
  ScatterPoints points;
  points.set(1, 0.0, 40.0, 8.0);  // on the south-west corner node
  points.set(2, 1.0, 40.0, 2.0);  // 1 degree east of it
  GridArray coarse;
  EXPECT_EQ(fitCoarseGrid(5, 2, g.config, g.geometry, points, coarse), 0);
  // Corner point 1 (entry N + 1): weights 1/0.01^1.5 = 1000 and 1/1.01^1.5.
  const double w2 = 1.0 / std::pow(1.01, 1.5);
  EXPECT_NEAR(points.z[2], (1000.0 * 8.0 + w2 * 2.0) / (1000.0 + w2), 1e-12);
  // The four corners in their order: SW, NW, SE, NE.
  const double corners[4][2] = {{0, 40}, {0, 50}, {10, 40}, {10, 50}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(points.x[static_cast<std::size_t>(2 + c)], corners[c][0]);
    EXPECT_EQ(points.y[static_cast<std::size_t>(2 + c)], corners[c][1]);
  }
}

TEST(FitCoarseGrid, OneStationGivesAFlatGrid) {
  SmallGrid g(5, 4, -30.0, 50.0, 30.0, 72.5);
  ScatterPoints points;
  points.set(1, 13.4, 52.1, 7.3);
  GridArray coarse;
  EXPECT_EQ(fitCoarseGrid(5, 1, g.config, g.geometry, points, coarse), 0);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(coarse(i, j), 7.3, 1e-12) << i << " " << j;
}

TEST(FitCoarseGrid, PlaneFitAboveMinFitPointsWeightedMeanOtherwise) {
  SmallGrid g(4, 3, -10.0, 20.0, 40.0, 60.0);
  const std::vector<std::array<double, 3>> stations{{0.0, 45.0, 5.0}, {12.0, 55.0, 9.0}, {3.0, 58.0, 6.5}};
  struct Case {
    int stationCount, minFitPoints;
    bool plane;
  };
  // M = N + 4 points: a plane when M > minFitPoints.
  const Case cases[] = {{2, 5, true}, {2, 6, false}, {3, 6, true}, {3, 7, false}};
  for (const Case& c : cases) {
    ScatterPoints points;
    for (int k = 0; k < c.stationCount; ++k) {
      const auto& s = stations[static_cast<std::size_t>(k)];
      points.set(k + 1, s[0], s[1], s[2]);
    }
    GridArray coarse;
    ASSERT_EQ(fitCoarseGrid(c.minFitPoints, c.stationCount, g.config, g.geometry, points, coarse), 0);
    std::vector<std::array<double, 3>> all;
    for (int k = 0; k < c.stationCount + 4; ++k) {
      const auto e = static_cast<std::size_t>(k);
      all.push_back({points.x[e], points.y[e], points.z[e]});
    }
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(coarse(i, j), referenceFit(all, g.geometry.xCoarse[i - 1], g.geometry.yCoarse[j - 1], c.plane),
                    1e-9)
            << c.stationCount << " " << c.minFitPoints << " " << i << " " << j;
  }
}

TEST(FitCoarseGrid, SingularLocalSystemsAreSummed) {
  // A box of zero extent: every point lies on the node, so dx = dy = 0 and
  // the second column of every 3 x 3 system is zero (status 2 per node).
  SmallGrid g(2, 2, 5.0, 5.0, 45.0, 45.0);
  ScatterPoints points;
  points.set(1, 5.0, 45.0, 1.0);
  points.set(2, 5.0, 45.0, 3.0);
  GridArray coarse;
  EXPECT_EQ(fitCoarseGrid(5, 2, g.config, g.geometry, points, coarse), 8);
}

}  // namespace
}  // namespace vprf
