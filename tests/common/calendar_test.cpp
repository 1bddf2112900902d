/*
 * Tests two calendar schemes. convertCalendar writes back into its date and time arguments a day
 * of year, a day number that counts 2000-01-01 as 1 and skips 0 (so 1999-12-31 is -1), whole
 * seconds of day, and continuous seconds from 2000-01-01 00:00 including milliseconds.
 * isValidStamp checks field ranges. The civil-time functions convert between dates and seconds or
 * days since 2000 for years 1 to 9999, and dateOfDay and daysSince2000 must invert each other day
 * by day.
 */
#include "common/calendar.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

namespace vprf {
namespace {

// Each case lists the inputs, then the expected day of year, day number, seconds of day and
// continuous seconds.
struct CalendarCase {
  int year, month, day, hour, minute, second, millisecond;
  int dayOfYear, dayNumber, secondsOfDay;
  double seconds;
};

class CalendarTest : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarTest, ConvertsToContinuousTime) {
  const CalendarCase& c = GetParam();
  CalendarDate date{c.year, c.month, c.day};
  ClockTime time{c.hour, c.minute, c.second, c.millisecond};
  double seconds = 0.0;
  convertCalendar(date, time, seconds);
  EXPECT_EQ(date.dayOfYear, c.dayOfYear);
  EXPECT_EQ(date.dayNumber, c.dayNumber);
  EXPECT_EQ(time.secondsOfDay, c.secondsOfDay);
  EXPECT_EQ(seconds, c.seconds);
}

// Worked cases: 2000-03-01 is day 31 + 29 + 1 = 61, at 60 whole days. 2017-03-15 12:00 is 6283 *
// 86400 + 43200 = 542894400. Negative day numbers need no shift, so -1 * 86400 + 86399 = -1.
INSTANTIATE_TEST_SUITE_P(
    Dates, CalendarTest,
    ::testing::Values(
        CalendarCase{2000, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0.0},
        CalendarCase{1999, 12, 31, 23, 59, 59, 0, 365, -1, 86399, -1.0},
        CalendarCase{2000, 3, 1, 0, 0, 0, 0, 61, 61, 0, 60 * 86400.0},
        CalendarCase{2100, 3, 1, 0, 0, 0, 0, 60, 36585, 0, 36584 * 86400.0},
        CalendarCase{2017, 3, 15, 12, 0, 0, 0, 74, 6284, 43200, 542894400.0},
        CalendarCase{2200, 12, 31, 0, 0, 0, 0, 365, 73414, 0, 73413 * 86400.0},
        CalendarCase{2201, 1, 1, 0, 0, 0, 0, 1, 73415, 0, 73414 * 86400.0},
        CalendarCase{2203, 12, 31, 0, 0, 0, 0, 365, 74509, 0, 74508 * 86400.0},
        CalendarCase{2204, 1, 1, 0, 0, 0, 0, 1, 74510, 0, 74509 * 86400.0},
        CalendarCase{2204, 12, 31, 0, 0, 0, 0, 366, 74875, 0, 74874 * 86400.0},
        CalendarCase{2205, 1, 1, 0, 0, 0, 0, 1, 74876, 0, 74875 * 86400.0},
        CalendarCase{1980, 1, 1, 0, 0, 0, 0, 1, -7305, 0, -7305 * 86400.0},
        CalendarCase{1979, 12, 31, 0, 0, 0, 0, 365, -7306, 0, -7306 * 86400.0},
        CalendarCase{1970, 1, 1, 0, 0, 0, 0, 1, -10957, 0, -946684800.0},
        CalendarCase{2000, 1, 1, 0, 0, 1, 500, 1, 1, 1, 1.5},
        // A month outside 1-12 counts no days before it and reads no table.
        CalendarCase{2001, 13, 5, 0, 0, 0, 0, 5, 371, 0, 370 * 86400.0}));

// Across the table's ends and well beyond them, consecutive days have
// consecutive day numbers (skipping 0) and whole days of seconds.
TEST(CalendarTest, DayNumbersAreContinuous) {
  // A reference table and leap rule that do not depend on the code under test.
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int previous = 0;
  for (int year = 1890; year <= 2410; ++year) {
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    for (int month = 1; month <= 12; ++month) {
      const int days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        CalendarDate date{year, month, day};
        ClockTime time{};
        double seconds = 0.0;
        convertCalendar(date, time, seconds);
        if (year != 1890 || month != 1 || day != 1) {
          // The day number goes from -1 straight to 1, because 0 is never used.
          ASSERT_EQ(date.dayNumber, previous == -1 ? 1 : previous + 1) << year << "-" << month << "-" << day;
        }
        // Positive day numbers are shifted down by one before scaling, because day 1 starts at
        // second 0.
        ASSERT_EQ(seconds, 86400.0 * (date.dayNumber > 0 ? date.dayNumber - 1 : date.dayNumber));
        previous = date.dayNumber;
      }
    }
  }
}

// The arguments are month, day, hour and minute, then optional second and millisecond. Valid
// ranges are 1-12, 1-31, 0-23, 0-59, 0-59 and 0-999.
TEST(CalendarTest, ValidStampLimits) {
  EXPECT_TRUE(isValidStamp(1, 1, 0, 0));
  EXPECT_TRUE(isValidStamp(12, 31, 23, 59, 59, 999));
  EXPECT_FALSE(isValidStamp(0, 1, 0, 0));
  EXPECT_FALSE(isValidStamp(13, 1, 0, 0));
  EXPECT_FALSE(isValidStamp(1, 0, 0, 0));
  EXPECT_FALSE(isValidStamp(1, 32, 0, 0));
  EXPECT_FALSE(isValidStamp(1, 1, 24, 0));
  EXPECT_FALSE(isValidStamp(1, 1, -1, 0));
  EXPECT_FALSE(isValidStamp(1, 1, 0, 60));
  EXPECT_FALSE(isValidStamp(1, 1, 0, 0, 60));
  EXPECT_FALSE(isValidStamp(1, 1, 0, 0, 0, 1000));
  EXPECT_FALSE(isValidStamp(1, 1, 0, 0, 0, -1));
}

// Instants of the real-data files: civil time to seconds since 2000 and
// back, across century and leap days, month ends and the years before 2000.
struct CivilCase {
  // The second field is a double, so fractions such as 59.5 survive a round trip.
  CivilTime civil;
  double seconds;
};

TEST(CivilTimeTest, ConvertsBothWays) {
  const CivilCase cases[] = {
      {{2000, 1, 1, 0, 0, 0.0}, 0.0},
      {{1999, 12, 31, 23, 59, 59.0}, -1.0},
      {{1999, 12, 31, 23, 59, 59.5}, -0.5},
      {{1900, 2, 28, 12, 0, 0.0}, -3150619200.0},  // 1900 is no leap year
      {{1900, 3, 1, 0, 0, 0.0}, -3150576000.0},
      {{2000, 2, 29, 0, 0, 0.0}, 5097600.0},  // 2000 is one
      {{2000, 3, 1, 0, 0, 0.0}, 5184000.0},
      {{2024, 2, 29, 23, 59, 0.0}, 762566340.0},
      {{2024, 12, 31, 23, 59, 0.0}, 789004740.0},
      {{1970, 1, 1, 0, 0, 0.0}, -946684800.0},
      {{1, 1, 1, 0, 0, 0.0}, -63082281600.0},
      {{9999, 12, 31, 23, 59, 0.0}, 252455615940.0},
  };
  for (const CivilCase& c : cases) {
    const CivilTime& t = c.civil;
    SCOPED_TRACE(testing::Message() << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":"
                                    << t.minute << ":" << t.second);
    EXPECT_TRUE(isValidCivilTime(t));
    EXPECT_EQ(secondsSince2000(t), c.seconds);
    const CivilTime back = civilTime(c.seconds);
    // The integer fields are compared together. The double second is checked on its own and must
    // match exactly.
    EXPECT_EQ((std::array{back.year, back.month, back.day, back.hour, back.minute}),
              (std::array{t.year, t.month, t.day, t.hour, t.minute}));
    EXPECT_EQ(back.second, t.second);
  }
}

TEST(CivilTimeTest, ValidDates) {
  // 24:00:00 is accepted as the end of a day, but 24:00:01 and a 60th second are not.
  const std::pair<CivilTime, bool> cases[] = {
      {{1900, 2, 29}, false}, {{2000, 2, 29}, true},  {{2023, 2, 29}, false},
      {{2024, 2, 29}, true},  {{2024, 4, 31}, false}, {{2024, 12, 31}, true},
      {{2024, 13, 1}, false}, {{0, 1, 1}, false},     {{10000, 1, 1}, false},
      {{2024, 1, 1, 24, 0, 0.0}, true},  // the end of a day, as IONEX writes it
      {{2024, 1, 1, 24, 0, 1.0}, false}, {{2024, 1, 1, 23, 59, 60.0}, false},
  };
  for (const auto& [t, valid] : cases) {
    EXPECT_EQ(isValidCivilTime(t), valid) << t.year << "-" << t.month << "-" << t.day << " " << t.hour;
  }
}

// Every day from year 1 to 9999: dateOfDay inverts daysSince2000, and the
// dates follow one another without a gap.
TEST(CivilTimeTest, DayCountsInvertEachOther) {
  const std::int64_t first = daysSince2000(1, 1, 1), last = daysSince2000(9999, 12, 31);
  CivilTime previous;
  // The day before 0001-01-01 resolves to year 0, December 31, so dateOfDay is not limited to the
  // years that isValidCivilTime accepts.
  dateOfDay(first - 1, previous);
  EXPECT_EQ((std::array{previous.year, previous.month, previous.day}), (std::array{0, 12, 31}));
  for (std::int64_t days = first; days <= last; ++days) {
    CivilTime date;
    dateOfDay(days, date);
    ASSERT_EQ(daysSince2000(date.year, date.month, date.day), days);
    // A date may only follow the one before it as the next day, the first day of the next month
    // after a month's last day, or January 1 after December 31.
    const bool nextDay = date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
    const bool nextMonth = date.year == previous.year && date.month == previous.month + 1 && date.day == 1 &&
                           previous.day == daysInMonth(previous.year, previous.month);
    const bool nextYear = date.year == previous.year + 1 && date.month == 1 && date.day == 1 &&
                          previous.month == 12 && previous.day == 31;
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << date.year << "-" << date.month << "-" << date.day;
    previous = date;
  }
}

}  // namespace
}  // namespace vprf
