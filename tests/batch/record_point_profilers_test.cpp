// The record and point profilers: what they store, the TEC floor, and the
// out-of-range line they write.
#include "batch/record_point_profilers.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/fit_fixture.hpp"
#include "model/profile_model.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::InputRanges;

// FitWorld supplies the tables, the config, the scratch space and a reference fit. The console
// unit writes into out, so each test can check the exact text that was printed.
class ProfilerTest : public ::testing::Test {
 protected:
  FitWorld world;
  std::ostringstream out;
  TextUnit console{kConsoleUnit, &out};
};

// Each line holds the status right-aligned in twelve columns, then two spaces, then text that
// tells the record profiler (Px) from the point profiler (P0).
TEST_F(ProfilerTest, PeakLimitLineLayout) {
  writePeakLimitLine(console, 20, kRecordTag);
  writePeakLimitLine(console, 1, kPointTag);
  EXPECT_EQ(out.str(), "          20  PxVPR-err\n           1  P0VPR-err\n");
}

// Two fits agree to the last bit.
bool sameFit(const FitResult& a, const FitResult& b) {
  // Every field is compared with ==, including converged and ut, so any difference between the
  // profiler's fit and the reference fit fails the test.
  return a.status == b.status && a.magneticLatitude == b.magneticLatitude && a.longitude == b.longitude &&
         a.foF2 == b.foF2 && a.hmF2 == b.hmF2 && a.hs == b.hs && a.tH == b.tH && a.nT == b.nT &&
         a.hp == b.hp && a.tec == b.tec && a.misfit == b.misfit && a.tecModel == b.tecModel &&
         a.converged == b.converged && a.ut == b.ut;
}

// Time 12:30 should give ut 12.5, and longitude 350 should come out as -10. carriedA and carriedB
// hold marker values so that any change to them can be detected.
SeriesRecord seriesRecord(double foF2, double hmF2, double tec = 30.0) {
  SeriesRecord record;
  StationRecord& in = record.station;
  in.year = 2018;
  in.month = 6;
  in.day = 15;
  in.hour = 12;
  in.minute = 30;
  in.latitude = 50.0;
  in.longitude = 350.0;
  in.foF2 = foF2;
  in.hmF2 = hmF2;
  in.tec = tec;
  record.carriedA = -1010.0;
  record.carriedB = -1011.0;
  return record;
}

// With foF2 at 0.5 the peak limit applies: status 1 and one error line. The reference fit, made
// from the unchanged input, shows foF2 raised to 1.0.
TEST_F(ProfilerTest, RecordProfilerStoresTheFitAndKeepsTheRecord) {
  SeriesRecord record = seriesRecord(0.5, 250.0);
  const SeriesRecord asRead = record;
  const std::int32_t status = profileRecord(record, *world.tables, world.config, world.scratch, console);
  const FitResult fit = world.fit(asRead.station);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), "           1  PxVPR-err\n");
  EXPECT_TRUE(sameFit(record.fit, fit));
  EXPECT_EQ(record.fit.longitude, -10.0);
  EXPECT_EQ(record.fit.tec, 30.0);
  EXPECT_EQ(record.fit.ut, 12.5);
  EXPECT_EQ(fit.foF2, 1.0);
  // The peak limit acts on a working copy: the record keeps what was read.
  EXPECT_EQ(record.station.foF2, 0.5);
  EXPECT_EQ(record.station.longitude, 350.0);
  EXPECT_EQ(record.station.tec, 30.0);
  EXPECT_EQ(record.carriedA, -1010.0);
  EXPECT_EQ(record.carriedB, -1011.0);
  // Density k is taken at 50 + 50k km, that is 100, 150 and so on, and is computed from the same
  // fit parameters and bottomside ratio as the stored fit.
  for (int k = 1; k <= kRecordDensityCount; ++k) {
    EXPECT_EQ(record.densities[static_cast<std::size_t>(k - 1)],
              profileDensity(50.0 + 50.0 * k, profileParameters(fit), world.config.bottomsideRatio))
        << k;
  }
}

// Below the floor the record is fitted with kRecordTecFloor; at or above it
// with its own TEC.
TEST_F(ProfilerTest, RecordProfilerFloorsTheTec) {
  // Each pair gives the TEC that was read and the TEC the fit must use. Values below the floor,
  // negative ones included, are raised to it; the floor itself and 0.71 are used unchanged.
  for (const auto& [tec, fitted] : {std::pair{0.2, kRecordTecFloor}, std::pair{-3.0, kRecordTecFloor},
                                    std::pair{kRecordTecFloor, kRecordTecFloor}, std::pair{0.71, 0.71}}) {
    SeriesRecord record = seriesRecord(8.0, 300.0, tec);
    StationRecord expected = record.station;
    expected.tec = fitted;
    fitRecord(record, *world.tables, world.config, world.scratch);
    EXPECT_TRUE(sameFit(record.fit, world.fit(expected))) << tec;
    // The stored TEC keeps its input value, so the floor acts only on the copy that is fitted.
    EXPECT_EQ(record.station.tec, tec);
  }
}

TEST_F(ProfilerTest, RecordInRangeWritesNoLine) {
  SeriesRecord record = seriesRecord(8.0, 300.0);
  // A foF2 of 8 at 300 km lies inside the peak limits, so the status is 0 and nothing is printed.
  EXPECT_EQ(profileRecord(record, *world.tables, world.config, world.scratch, console), 0);
  EXPECT_EQ(out.str(), "");
}

// A high peak with a 4 km scale height: every density from 100 to 900 km
// underflows and is stored as the floor.
TEST_F(ProfilerTest, SeventeenPointProfileHasAFloor) {
  // The search runs no rounds, and the scale-height model is set to a constant, which fixes hs,
  // checked at 4.0 below.
  world.config.searchRounds = 0;
  world.tables->scaleHeightModel = testing::constantTensorModel(1.6, InputRanges::realistic);
  SeriesRecord record = seriesRecord(16.0, 990.0);
  profileRecord(record, *world.tables, world.config, world.scratch, console);
  EXPECT_EQ(record.fit.hs, 4.0);
  for (double density : record.densities) EXPECT_EQ(density, 1e-71);
}

// The stamp carries seconds and milliseconds, but the reference record below has minute resolution
// only, and the two fits must still agree.
TEST_F(ProfilerTest, PointProfilerIgnoresSecondsAndKeepsInputs) {
  ProfilePoint point;
  point.magneticLatitude = -100.0;
  point.latitude = 50.0;
  point.longitude = 200.0;
  point.foF2 = 5.0;
  point.hmF2 = 1000.0;
  point.hs = 11.0;
  point.tH = 22.0;
  point.hp = 33.0;
  point.tec = 25.0;
  const DateStamp stamp{2018, 6, 15, 12, 30, 45, 999};
  const std::int32_t status =
      profilePoint(stamp, point, *world.tables, world.config, world.scratch, console).status;

  StationRecord in;
  in.latitude = 50.0;
  in.longitude = 200.0;
  in.foF2 = 5.0;
  in.hmF2 = 1000.0;
  in.tec = 25.0;
  in.year = 2018;
  in.month = 6;
  in.day = 15;
  in.hour = 12;
  in.minute = 30;
  const FitResult fit = world.fit(in);

  // hmF2 at 1000 km gives status 20, and the point tag is printed with it.
  EXPECT_EQ(status, 20);
  EXPECT_EQ(out.str(), "          20  P0VPR-err\n");
  // Inputs that are only outputs are replaced: the -100 magnetic latitude, hs, tH and hp all take
  // the fitted values. The measured foF2, hmF2, TEC and latitude are kept, and the longitude is
  // folded from 200 to -160.
  EXPECT_EQ(point.magneticLatitude, fit.magneticLatitude);
  EXPECT_EQ(point.latitude, 50.0);
  EXPECT_EQ(point.longitude, -160.0);
  EXPECT_EQ(point.foF2, 5.0);
  EXPECT_EQ(point.hmF2, 1000.0);
  EXPECT_EQ(point.hs, fit.hs);
  EXPECT_EQ(point.tH, fit.tH);
  EXPECT_EQ(point.hp, fit.hp);
  EXPECT_EQ(point.tec, 25.0);
}

}  // namespace
}  // namespace vprf
