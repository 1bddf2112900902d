#include "realdata/tec_interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "realdata/fixtures.hpp"
#include "realdata/utc_time.hpp"
#include "textio/fatal_error.hpp"

namespace vprf::testing {
namespace {

double at(int hour, int minute) { return secondsSince2000({2017, 3, 15, hour, minute, 0.0}); }

// Bilinear interpolation reproduces a + b lat + c lon + d lat lon exactly
// inside each cell, so maps of such fields check the weights of the four
// nodes against a formula.
double field1(double lat, double lon) { return 20.0 + 0.5 * lat + 0.1 * lon + 0.01 * lat * lon; }
double field2(double lat, double lon) { return 30.0 + 0.2 * lat - 0.05 * lon - 0.02 * lat * lon; }

// Latitudes 10 to -10 by -5, longitudes -180 to 180 by 10 (a global grid);
// maps at 00:00 and 02:00.
TecMaps twoMaps() {
  TecMaps maps;
  maps.grid = {10, -10, -5, -180, 180, 10, 5, 37};
  for (auto [hour, field] : {std::pair{0, &field1}, std::pair{2, &field2}}) {
    IonexMap map;
    map.epoch = at(hour, 0);
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 37; ++c) map.tec.push_back(field(maps.grid.latitude(r), maps.grid.longitude(c)));
    }
    maps.maps.push_back(map);
  }
  return maps;
}

TEST(TecInterpolation, BilinearInSpace) {
  const TecMaps maps = twoMaps();
  for (auto [lat, lon] : {std::pair{2.0, 33.0}, {-7.5, -101.25}, {10.0, 0.0}, {-10.0, 175.5}, {3.3, -180.0}}) {
    const TecValue v = mapTec(maps.grid, maps.maps[0], lat, lon);
    ASSERT_EQ(v.status, TecStatus::ok);
    EXPECT_NEAR(v.tec, field1(lat, lon), 1e-12) << lat << " " << lon;
  }
  // The weights as written: p, q from node (i, j) = (lon 30, lat 5) toward
  // (40, 0) at lat 2, lon 33.
  const double p = 0.3, q = 0.6;
  const double e00 = field1(5, 30), e10 = field1(5, 40), e01 = field1(0, 30), e11 = field1(0, 40);
  EXPECT_NEAR(mapTec(maps.grid, maps.maps[0], 2.0, 33.0).tec,
              (1 - p) * (1 - q) * e00 + p * (1 - q) * e10 + q * (1 - p) * e01 + p * q * e11, 1e-12);
  // A global grid wraps: 190 E is 170 W.
  EXPECT_NEAR(mapTec(maps.grid, maps.maps[0], 2.0, 185.0).tec,
              mapTec(maps.grid, maps.maps[0], 2.0, -175.0).tec, 1e-12);
}

TEST(TecInterpolation, InTimeAtAMidEpoch) {
  const TecMaps maps = twoMaps();
  const double lat = 2.0, lon = 33.0;
  // 00:30: weights 3/4 and 1/4.
  const double t = at(0, 30);
  const struct {
    TimeInterpolation method;
    double expected;
  } cases[] = {
      {TimeInterpolation::linear, 0.75 * field1(lat, lon) + 0.25 * field2(lat, lon)},
      // Map 1 read 7.5 degrees east (30 minutes of rotation), map 2 22.5
      // degrees west (90 minutes before its epoch).
      {TimeInterpolation::rotated, 0.75 * field1(lat, lon + 7.5) + 0.25 * field2(lat, lon - 22.5)},
      {TimeInterpolation::nearest, field1(lat, lon)},
  };
  for (const auto& c : cases) {
    const TecValue v = interpolateTec(maps, lat, lon, t, c.method);
    ASSERT_EQ(v.status, TecStatus::ok);
    EXPECT_NEAR(v.tec, c.expected, 1e-12) << static_cast<int>(c.method);
  }
  // Nearest: the later map past the middle, the earlier one at it.
  EXPECT_NEAR(interpolateTec(maps, lat, lon, at(1, 1), TimeInterpolation::nearest).tec, field2(lat, lon), 1e-12);
  EXPECT_NEAR(interpolateTec(maps, lat, lon, at(1, 0), TimeInterpolation::nearest).tec, field1(lat, lon), 1e-12);
  // At an epoch, every method gives that map as it is.
  for (TimeInterpolation m : {TimeInterpolation::rotated, TimeInterpolation::linear, TimeInterpolation::nearest}) {
    EXPECT_EQ(interpolateTec(maps, lat, lon, at(0, 0), m).tec, mapTec(maps.grid, maps.maps[0], lat, lon).tec);
    EXPECT_EQ(interpolateTec(maps, lat, lon, at(2, 0), m).tec, mapTec(maps.grid, maps.maps[1], lat, lon).tec);
  }
}

TEST(TecInterpolation, OutsideTheMapsGivesNoValue) {
  const TecMaps maps = twoMaps();
  const auto status = [&](double lat, double lon, double t, TimeInterpolation m = TimeInterpolation::rotated) {
    return interpolateTec(maps, lat, lon, t, m).status;
  };
  EXPECT_EQ(status(0, 0, at(0, 0) - 1), TecStatus::outsideTime);
  EXPECT_EQ(status(0, 0, at(2, 0) + 1), TecStatus::outsideTime);
  EXPECT_EQ(status(10.5, 0, at(1, 0)), TecStatus::outsideGrid);
  // A regional map turned with the Earth leaves its own edge.
  TecMaps regional = maps;
  regional.grid.lon2 = 170;
  regional.grid.lonCount = 36;
  for (IonexMap& m : regional.maps) {
    std::vector<double> cut;
    for (int r = 0; r < 5; ++r) {
      cut.insert(cut.end(), m.tec.begin() + r * 37, m.tec.begin() + r * 37 + 36);
    }
    m.tec = cut;
  }
  EXPECT_EQ(interpolateTec(regional, 0, 165, at(1, 0), TimeInterpolation::linear).status, TecStatus::ok);
  EXPECT_EQ(interpolateTec(regional, 0, 165, at(1, 0), TimeInterpolation::rotated).status, TecStatus::outsideGrid);
}

// 9999 in a node: every value interpolated from it is missing, a value at
// a neighbouring node (where its weight is 0) is not.
TEST(TecInterpolation, NodeWithoutValue) {
  TecMaps maps = twoMaps();
  maps.maps[0].tec[2 * 37 + 21] = std::numeric_limits<double>::quiet_NaN();  // lat 0, lon 30
  const IonexMap& m1 = maps.maps[0];
  EXPECT_EQ(mapTec(maps.grid, m1, 0.0, 30.0).status, TecStatus::missing);
  EXPECT_EQ(mapTec(maps.grid, m1, 2.0, 33.0).status, TecStatus::missing);
  EXPECT_EQ(mapTec(maps.grid, m1, 0.0, 40.0).status, TecStatus::ok);
  EXPECT_EQ(mapTec(maps.grid, m1, 5.0, 30.0).status, TecStatus::ok);
  // In time: missing while the map has a weight, not at the other epoch.
  EXPECT_EQ(interpolateTec(maps, 0, 30, at(1, 59), TimeInterpolation::linear).status, TecStatus::missing);
  EXPECT_EQ(interpolateTec(maps, 0, 30, at(2, 0), TimeInterpolation::linear).status, TecStatus::ok);
}

TEST(TecInterpolation, MergedFilesKeepTheLaterFilesMapAtASharedEpoch) {
  IonexFile dayOne, dayTwo;
  dayOne.name = "one.17I";
  dayTwo.name = "two.17I";
  dayOne.grid = dayTwo.grid = {10, 0, -10, 0, 10, 10, 2, 2};
  dayOne.maps = {{at(0, 0), {1, 1, 1, 1}}, {at(2, 0), {2, 2, 2, 2}}};
  dayTwo.maps = {{at(2, 0), {3, 3, 3, 3}}, {at(4, 0), {4, 4, 4, 4}}};
  // Given in any order, merged in time order.
  const TecMaps merged = mergeIonex({dayTwo, dayOne});
  ASSERT_EQ(merged.maps.size(), 3u);
  EXPECT_EQ(merged.maps[0].tec[0], 1.0);
  EXPECT_EQ(merged.maps[1].tec[0], 3.0);
  EXPECT_EQ(merged.maps[2].epoch, at(4, 0));

  dayTwo.grid.dlon = 5;
  dayTwo.grid.lonCount = 3;
  try {
    (void)mergeIonex({dayOne, dayTwo});
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(),
                 "two.17I: its maps' grid (latitudes 10 to 0 by -10, longitudes 0 to 10 by 5) differs "
                 "from one.17I's (latitudes 10 to 0 by -10, longitudes 0 to 10 by 10)");
  }
}

}  // namespace
}  // namespace vprf::testing
