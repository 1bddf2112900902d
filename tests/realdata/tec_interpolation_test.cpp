#include <vprf/ionex.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "realdata/fixtures.hpp"
#include "realdata/utc_time.hpp"
#include <vprf/errors.hpp>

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
  EXPECT_EQ(status(10.5, 0, at(1, 0)), TecStatus::outsideLatitudes);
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
  EXPECT_EQ(interpolateTec(regional, 0, 165, at(1, 0), TimeInterpolation::rotated).status, TecStatus::outsideLongitudes);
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

// A file of 2 x 2 nodes with one map every two hours from `firstHour`
// (hours past 2017-03-15 00:00), each map's nodes holding its hour.
IonexFile hourly(const std::string& name, std::vector<int> hours) {
  IonexFile file;
  file.name = name;
  file.grid = {10, 0, -10, 0, 10, 10, 2, 2};
  file.step = 7200;
  for (int h : hours) {
    const double value = h;
    file.maps.push_back({at(0, 0) + 3600.0 * h, {value, value, value, value}});
  }
  return file;
}

TEST(TecInterpolation, MergedFilesKeepTheLaterFilesMapAtASharedEpoch) {
  IonexFile dayOne = hourly("one.17I", {0, 2}), dayTwo = hourly("two.17I", {2, 4});
  dayTwo.maps[0].tec.assign(4, 3.0);
  // Given in any order, merged in time order.
  const TecMaps merged = mergeIonex({dayTwo, dayOne});
  ASSERT_EQ(merged.maps.size(), 3u);
  EXPECT_EQ(merged.maps[0].tec[0], 0.0);
  EXPECT_EQ(merged.maps[1].tec[0], 3.0);
  EXPECT_EQ(merged.maps[2].epoch, at(4, 0));
  EXPECT_TRUE(merged.gaps.empty());

  dayTwo.grid.dlon = 5;
  dayTwo.grid.lonCount = 3;
  try {
    (void)mergeIonex({dayOne, dayTwo});
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(),
                 "two.17I: its maps' grid (latitudes 10 to 0 by -10, longitudes 0 to 10 by 5) differs "
                 "from one.17I's (latitudes 10 to 0 by -10, longitudes 0 to 10 by 10)");
  }
}

// Files merge only where one follows the other: two products of one day,
// or a day given twice, are refused whatever their order.
TEST(TecInterpolation, OverlappingFilesAreRefused) {
  const struct {
    const char* variant;
    IonexFile a, b;
    std::string message;
  } cases[] = {
      {"two products, interleaved", hourly("CODG.17I", {0, 2, 4, 6}), hourly("ESAG.17I", {1, 3, 5, 7}),
       "CODG.17I: its maps and those of ESAG.17I share the span 2017-03-15T01:00 to 2017-03-15T06:00"},
      {"one day twice", hourly("a.17I", {0, 2}), hourly("b.17I", {0, 2}),
       "a.17I: its maps and those of b.17I share the span 2017-03-15T00:00 to 2017-03-15T02:00"},
      {"two boundary epochs shared", hourly("a.17I", {0, 2, 4}), hourly("b.17I", {2, 4, 6}),
       "a.17I: its maps and those of b.17I share the span 2017-03-15T02:00 to 2017-03-15T04:00"},
      {"one map at another's start", hourly("a.17I", {0}), hourly("b.17I", {0, 2}),
       "a.17I: its maps and those of b.17I share the span 2017-03-15T00:00 to 2017-03-15T00:00"},
  };
  for (const auto& c : cases) {
    for (bool swapped : {false, true}) {
      try {
        (void)(swapped ? mergeIonex({c.b, c.a}) : mergeIonex({c.a, c.b}));
        ADD_FAILURE() << c.variant << ": no error";
      } catch (const InputError& error) {
        EXPECT_EQ(error.what(), c.message + "; files are merged only where one follows the other (two products, "
                                            "or one day given twice?)")
            << c.variant;
      }
    }
  }
}

// A missing map inside a file, or a missing day between files: a gap, never
// interpolated across; values at the maps on either side stay.
TEST(TecInterpolation, GapsAreNeverInterpolatedAcross) {
  const TecMaps merged =
      mergeIonex({hourly("c.17I", {48, 50}), hourly("a.17I", {0, 2, 6}), hourly("b.17I", {6, 8})});
  ASSERT_EQ(merged.gaps.size(), 2u);
  EXPECT_EQ(merged.gaps[0].from, at(2, 0));
  EXPECT_EQ(merged.gaps[0].to, at(6, 0));
  EXPECT_EQ(merged.gaps[1].from, at(8, 0));
  EXPECT_EQ(merged.gaps[1].to, at(0, 0) + 48 * 3600.0);
  for (TimeInterpolation method : {TimeInterpolation::rotated, TimeInterpolation::linear, TimeInterpolation::nearest}) {
    EXPECT_EQ(interpolateTec(merged, 5, 5, at(2, 1), method).status, TecStatus::inGap);
    EXPECT_EQ(interpolateTec(merged, 5, 5, at(5, 59), method).status, TecStatus::inGap);
    EXPECT_EQ(interpolateTec(merged, 5, 5, at(12, 0), method).status, TecStatus::inGap);
    EXPECT_EQ(interpolateTec(merged, 5, 5, at(6, 0), method).tec, 6.0);
    EXPECT_EQ(interpolateTec(merged, 5, 5, at(2, 0), method).tec, 2.0);
    EXPECT_EQ(interpolateTec(merged, 5, 5, at(1, 0), TimeInterpolation::linear).tec, 1.0);
  }
  // A file without INTERVAL: its shortest step between maps.
  IonexFile irregular = hourly("d.17I", {0, 1, 3});
  irregular.step = 3600;
  EXPECT_EQ(mergeIonex({irregular}).gaps.size(), 1u);
}

// All orders of three consecutive files give the same maps and gaps.
TEST(TecInterpolation, MergeDoesNotDependOnTheOrderOfTheFiles) {
  std::vector<IonexFile> files{hourly("a.17I", {0, 2}), hourly("b.17I", {2, 4}), hourly("c.17I", {8, 10})};
  files[1].maps[0].tec.assign(4, 20.0);
  const TecMaps reference = mergeIonex(files);
  std::vector<int> order{0, 1, 2};
  do {
    const TecMaps merged = mergeIonex({files[order[0]], files[order[1]], files[order[2]]});
    ASSERT_EQ(merged.maps.size(), reference.maps.size());
    for (std::size_t k = 0; k < merged.maps.size(); ++k) {
      EXPECT_EQ(merged.maps[k].epoch, reference.maps[k].epoch);
      EXPECT_EQ(merged.maps[k].tec, reference.maps[k].tec);
    }
    ASSERT_EQ(merged.gaps.size(), 1u);
    EXPECT_EQ(merged.gaps[0].from, reference.gaps[0].from);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(reference.maps[1].tec[0], 20.0);
}

}  // namespace
}  // namespace vprf::testing
