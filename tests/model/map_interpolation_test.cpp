#include "model/map_interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vprf {
namespace {

// 4 x 3 nodes, x from -30 to 30 (dx 20), y from 40 to 60 (dy 10); the node
// values form the plane G = 0.5 x + 2 y, so interpolation and linear
// extrapolation both reproduce the plane.
MapGrid planeMap() {
  MapGrid map;
  map.nx = 4;
  map.ny = 3;
  map.xLow = -30.0;
  map.xHigh = 30.0;
  map.yLow = 40.0;
  map.yHigh = 60.0;
  for (int j = 1; j <= map.ny; ++j)
    for (int i = 1; i <= map.nx; ++i) map.at(i, j) = 0.5 * (-30.0 + 20.0 * (i - 1)) + 2.0 * (40.0 + 10.0 * (j - 1));
  return map;
}

double plane(double x, double y) { return 0.5 * x + 2.0 * y; }

struct LookupCase {
  const char* name;
  double x, y;
};

class LatitudeMapTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LatitudeMapTest, FollowsThePlane) {
  const LookupCase& c = GetParam();
  EXPECT_DOUBLE_EQ(interpolateLatitudeMap(planeMap(), c.x, c.y), plane(c.x, c.y));
}

INSTANTIATE_TEST_SUITE_P(
    Points, LatitudeMapTest,
    ::testing::Values(LookupCase{"InnerNode", -10.0, 50.0}, LookupCase{"CellInterior", 3.0, 47.5},
                      LookupCase{"LastColumnAndRow", 30.0, 60.0},
                      LookupCase{"HalfSpacingBelow", -40.0, 45.0},
                      LookupCase{"OneAndAHalfSpacingsBelow", -60.0, 25.0},
                      LookupCase{"FarBeyondHigh", 350.0, 90.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LatitudeMapTest, NodesReturnTheirValuesExactly) {
  MapGrid map = planeMap();
  map.at(2, 2) = 17.25;
  map.at(4, 3) = -3.5;
  EXPECT_EQ(interpolateLatitudeMap(map, -10.0, 50.0), 17.25);
  EXPECT_EQ(interpolateLatitudeMap(map, 30.0, 60.0), -3.5);  // last cell, u = v = 1
}

// Outside the grid the edge cell's fractions are not limited: a map that is
// not a plane shows whether the edge cell (and not a clamped value) is used.
TEST(LatitudeMapTest, ExtrapolatesFromTheEdgeCell) {
  MapGrid map = planeMap();
  map.at(1, 1) = 0.0;
  map.at(2, 1) = 10.0;
  // y = 40 (v = 0); x = -40: u = -0.5; x = -60: trunc(-1.5) = -1, i limited to 1, u = -1.5.
  EXPECT_DOUBLE_EQ(interpolateLatitudeMap(map, -40.0, 40.0), -5.0);
  EXPECT_DOUBLE_EQ(interpolateLatitudeMap(map, -60.0, 40.0), -15.0);
}

TEST(LatitudeMapTest, SingleCellIsBilinear) {
  MapGrid map;
  map.nx = 2;
  map.ny = 2;
  map.xLow = 0.0;
  map.xHigh = 10.0;
  map.yLow = 0.0;
  map.yHigh = 10.0;
  map.at(1, 1) = 1.0;
  map.at(2, 1) = 3.0;
  map.at(1, 2) = 5.0;
  map.at(2, 2) = 11.0;
  auto surface = [](double u, double v) { return (u * 3 + (1 - u) * 1) * (1 - v) + (u * 11 + (1 - u) * 5) * v; };
  for (double x : {-5.0, 0.0, 2.5, 10.0, 17.0})
    for (double y : {-3.0, 0.0, 6.0, 10.0, 14.0})
      EXPECT_DOUBLE_EQ(interpolateLatitudeMap(map, x, y), surface(x / 10, y / 10)) << x << "," << y;
}

TEST(LatitudeMapTest, BadNodeCountsStayInsideTheGrid) {
  MapGrid map = planeMap();
  map.nx = 1;
  map.ny = 500;
  EXPECT_TRUE(std::isfinite(interpolateLatitudeMap(map, 0.0, 50.0)));
}

}  // namespace
}  // namespace vprf
