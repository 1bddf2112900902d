// The library's fits of many records: chunks with a progress call between
// them, longitudes on any turn, and dates the daily index file does not give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <vprf/models.hpp>

namespace vprf::testing {
namespace {

const std::filesystem::path kDemo = std::filesystem::path(VPRF_SOURCE_DIR) / "demo";

const Models& demoModels() {
  static const Models models = Models::load(kDemo);
  return models;
}

// Records over a day and a band of latitudes, all inside the index file's years.
std::vector<StationRecord> dayOfRecords(std::size_t count) {
  std::vector<StationRecord> records(count);
  for (std::size_t k = 0; k < count; ++k) {
    StationRecord& r = records[k];
    r.year = 2018;
    r.month = 6;
    r.day = 15;
    r.hour = static_cast<std::int32_t>(k % 24);
    r.minute = static_cast<std::int32_t>(k % 60);
    r.latitude = -60.0 + static_cast<double>(k % 121);
    r.longitude = -170.0 + static_cast<double>(k % 341);
    r.foF2 = 4.0 + 0.01 * static_cast<double>(k % 500);
    r.hmF2 = 250.0 + static_cast<double>(k % 100);
    r.tec = 5.0 + 0.1 * static_cast<double>(k % 300);
  }
  return records;
}

bool sameBits(const FitResult& a, const FitResult& b) {
  const double x[] = {a.hs,  a.tH,  a.nT,       a.hp,        a.misfit,
                      a.tec, a.tecModel, a.longitude, a.magneticLatitude};
  const double y[] = {b.hs,  b.tH,  b.nT,       b.hp,        b.misfit,
                      b.tec, b.tecModel, b.longitude, b.magneticLatitude};
  return std::memcmp(x, y, sizeof x) == 0 && a.status == b.status &&
         a.converged == b.converged && a.indicesMissing == b.indicesMissing;
}

TEST(LibraryFit, ChunksWithProgressGiveTheSameFitsAndCanBeAbandoned) {
  const std::vector<StationRecord> records = dayOfRecords(300);
  std::vector<FitResult> whole(records.size()), chunked(records.size());
  demoModels().fit(records, whole, 2);
  std::vector<std::size_t> reported;
  demoModels().fit(records, chunked, 2, [&](std::size_t fitted) { reported.push_back(fitted); });
  for (std::size_t k = 0; k < records.size(); ++k) {
    ASSERT_TRUE(sameBits(whole[k], chunked[k])) << "record " << k;
  }
  ASSERT_GE(reported.size(), 2U);  // the first chunk is one record per worker
  EXPECT_EQ(reported.back(), records.size());
  for (std::size_t k = 1; k < reported.size(); ++k) EXPECT_LT(reported[k - 1], reported[k]);

  // An exception of the progress call ends the fit there.
  std::size_t calls = 0;
  EXPECT_THROW(demoModels().fit(records, chunked, 2,
                                [&](std::size_t) {
                                  ++calls;
                                  throw std::runtime_error("interrupted");
                                }),
               std::runtime_error);
  EXPECT_EQ(calls, 1U);
}

TEST(LibraryFit, LongitudeOnAnyTurnAndDatesWithoutIndices) {
  // Whole turns away from -180..360 give the fit of the longitude on one
  // turn; inside that range the program's own wrap applies (350 is -10).
  struct Case {
    double given, sameAs;
  };
  const Case cases[] = {{3614.5, 14.5}, {-400.0, -40.0}, {-725.0, -5.0}, {350.0, -10.0}};
  FitWorkspace workspace;
  StationRecord r = dayOfRecords(1).front();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    r.longitude = c.given;
    const FitResult turned = demoModels().fit(r, workspace);
    r.longitude = c.sameAs;
    const FitResult plain = demoModels().fit(r, workspace);
    EXPECT_EQ(turned.longitude, plain.longitude);
    EXPECT_EQ(turned.magneticLatitude, plain.magneticLatitude);
    EXPECT_EQ(turned.hs, plain.hs);
  }
  r.longitude = 1e20;
  const FitResult far = demoModels().fit(r, workspace);
  EXPECT_TRUE(far.longitude >= -180.0 && far.longitude <= 180.0) << far.longitude;
  EXPECT_TRUE(std::abs(far.magneticLatitude) <= 90.0) << far.magneticLatitude;

  // The demo's index file gives 2017-2019, one record a day.
  EXPECT_EQ(demoModels().indexDays(), 1095);
  EXPECT_FALSE(far.indicesMissing);
  r.year = 2021;
  EXPECT_TRUE(demoModels().fit(r, workspace).indicesMissing);
}

}  // namespace
}  // namespace vprf::testing
