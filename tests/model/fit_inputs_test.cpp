// The inputs of a fit: universal and local time, the season, and the
// activity indices of a date.
#include "model/fit_inputs.hpp"

#include <gtest/gtest.h>

namespace vprf {
namespace {

TEST(FitStartTest, UniversalTimeIsFormedInSinglePrecision) {
  // One third of an hour: 20/60 in float widens to a double that differs from 1.0/3.0 in double.
  EXPECT_EQ(universalTime(0, 20, 0), static_cast<double>(1.0f / 3.0f));
  EXPECT_NE(universalTime(0, 20, 0), 1.0 / 3.0);
  EXPECT_EQ(universalTime(10, 20, 30), static_cast<double>((10.0f + 20.0f / 60.0f) + 30.0f / 3600.0f));
  EXPECT_EQ(universalTime(23, 0, 0), 23.0);
}

TEST(FitStartTest, LocalTimeWrapsOnce) {
  struct Case {
    double longitude, ut, lt;
  };
  // Local time is UT plus longitude/15 hours, shifted by 24 at most once. For example, 30 at UT 23
  // gives 25, then 1; -15 at UT 0 gives -1, then 23. Exactly 24 is kept.
  for (const Case& c : {Case{30.0, 23.0, 1.0}, Case{-180.0, 0.0, 12.0}, Case{0.0, 24.0, 24.0},
                        Case{-15.0, 0.0, 23.0}, Case{180.0, 23.0, 11.0}, Case{15.0, 10.0, 11.0}}) {
    EXPECT_DOUBLE_EQ(localTime(c.longitude, c.ut), c.lt) << c.longitude << " " << c.ut;
  }
}

TEST(FitStartTest, SeasonCountsLeapDaysFromMarchEveryFourthYear) {
  // 2020 has 31 + 29 = 60 days before 1 March, out of 366. Every fourth year counts as leap, so
  // 2100 does too.
  EXPECT_EQ(seasonMonths(2020, 3, 1, 0.0), 60.0 / 366.0 * 12.0);
  EXPECT_EQ(seasonMonths(2019, 3, 1, 0.0), 59.0 / 365.0 * 12.0);
  EXPECT_EQ(seasonMonths(2100, 3, 1, 0.0), 60.0 / 366.0 * 12.0);  // every fourth year, as the model was built
  // On 29 February the year still counts 365 days, because the leap day's length applies only from
  // March.
  EXPECT_EQ(seasonMonths(2020, 2, 29, 12.0), (59.0 + 12.0 / 24.0) / 365.0 * 12.0);
  EXPECT_EQ(seasonMonths(2019, 1, 1, 0.0), 0.0);
  // A month outside 1-12 counts no days before it.
  EXPECT_EQ(seasonMonths(2019, 13, 2, 0.0), 1.0 / 365.0 * 12.0);
  EXPECT_EQ(seasonMonths(2019, 0, 2, 0.0), 1.0 / 365.0 * 12.0);
}

TEST(FitStartTest, IndicesComeFromTheDateAndThreeHourPlane) {
  IndexTable table;
  // Values are tenths: the ninth (705) is the daily 70.5, and each of the others covers one
  // three-hour plane.
  table.store(2018, 6, 15, {10, 13, 17, 20, 23, 27, 30, 33, 705});
  struct Case {
    int year, month, day, hour;
    double daily, threeHourly;
  };
  // Hour 4 falls in plane 2 (1.3). An unstored date, year 2250 or month 13 zeroes both values.
  // Hour 27 leaves no plane, so only the three-hourly value is 0.
  for (const Case& c : {Case{2018, 6, 15, 0, 70.5, 1.0}, Case{2018, 6, 15, 4, 70.5, 1.3},
                        Case{2018, 6, 15, 23, 70.5, 3.3}, Case{2018, 6, 16, 4, 0.0, 0.0},
                        Case{2250, 6, 15, 4, 0.0, 0.0}, Case{2018, 13, 15, 4, 0.0, 0.0},
                        Case{2018, 6, 15, 27, 70.5, 0.0}}) {
    const ActivityIndices index = activityIndices(table, c.year, c.month, c.day, c.hour);
    EXPECT_DOUBLE_EQ(index.daily, c.daily) << c.month << "/" << c.day << " " << c.hour;
    EXPECT_DOUBLE_EQ(index.threeHourly, c.threeHourly) << c.month << "/" << c.day << " " << c.hour;
  }
}

}  // namespace
}  // namespace vprf
