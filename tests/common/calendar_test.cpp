#include "common/calendar.hpp"

#include <gtest/gtest.h>

namespace vprf {
namespace {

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
          ASSERT_EQ(date.dayNumber, previous == -1 ? 1 : previous + 1) << year << "-" << month << "-" << day;
        }
        ASSERT_EQ(seconds, 86400.0 * (date.dayNumber > 0 ? date.dayNumber - 1 : date.dayNumber));
        previous = date.dayNumber;
      }
    }
  }
}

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

}  // namespace
}  // namespace vprf
