#include "common/calendar.hpp"

#include <array>

namespace vprf {

namespace {

constexpr bool isLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr std::int64_t yearLength(std::int64_t year) { return isLeapYear(year) ? 366 : 365; }

// Days before each month, common and leap year.
constexpr std::array<std::array<std::int32_t, 12>, 2> kDaysBeforeMonth{{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
}};

// Day-number offsets of 1 January for the years 1980..2200 (k = year - 2000
// from -20 to 200, stored at k + 20): the day number of a date is the entry of
// its year plus its day of the year. Day number 0 does not exist, so the
// entries before 2000 carry an extra -1.
constexpr int kTableFirst = -20;
constexpr int kTableLast = 200;
using YearStartTable = std::array<std::int32_t, kTableLast - kTableFirst + 1>;

constexpr YearStartTable buildYearStartTable() {
  YearStartTable table{};
  table[-kTableFirst] = 0;
  for (int k = 1; k <= kTableLast; ++k) {
    table[k - kTableFirst] = table[k - 1 - kTableFirst] + static_cast<std::int32_t>(yearLength(calendarBaseYear + k - 1));
  }
  std::int32_t start = -1;
  for (int k = -1; k >= kTableFirst; --k) {
    start -= static_cast<std::int32_t>(yearLength(calendarBaseYear + k));
    table[k - kTableFirst] = start;
  }
  return table;
}

constexpr YearStartTable yearStartTable = buildYearStartTable();
static_assert(yearStartTable[0 - kTableFirst] == 0 && yearStartTable[1 - kTableFirst] == 366);
static_assert(yearStartTable[kTableLast - kTableFirst] == 73049);
static_assert(yearStartTable[-1 - kTableFirst] == -366 && yearStartTable[0] == -7306);

// Leap years in 1..year (for year >= 0; floor division keeps it exact below 0).
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
constexpr std::int64_t leapYearsThrough(std::int64_t year) {
  return floorDiv(year, 4) - floorDiv(year, 100) + floorDiv(year, 400);
}

// Total length in days of the years first..last (0 when last < first); the
// same sum as stepping through the years one by one.
constexpr std::int64_t daysInYears(std::int64_t first, std::int64_t last) {
  if (last < first) return 0;
  return 365 * (last - first + 1) + leapYearsThrough(last) - leapYearsThrough(first - 1);
}
static_assert(daysInYears(2200, 2203) == 365 * 3 + 365);
static_assert(daysInYears(1970, 1979) == 3652);

}  // namespace

void convertCalendar(CalendarDate& date, ClockTime& time, double& seconds) {
  const std::int64_t secondsOfDay =
      (static_cast<std::int64_t>(time.hour) * 60 + time.minute) * 60 + time.second;
  time.secondsOfDay = static_cast<std::int32_t>(secondsOfDay);
  seconds = static_cast<double>(secondsOfDay) + 0.001 * time.millisecond;

  // A month outside 1..12 (never passed by the run) counts no days before it.
  const std::int64_t daysBefore =
      (date.month >= 1 && date.month <= 12) ? kDaysBeforeMonth[isLeapYear(date.year) ? 1 : 0][date.month - 1] : 0;
  const std::int64_t dayOfYear = date.day + daysBefore;
  date.dayOfYear = static_cast<std::int32_t>(dayOfYear);

  const std::int64_t k = static_cast<std::int64_t>(date.year) - calendarBaseYear;
  std::int64_t dayNumber = 0;
  if (k >= 0) {
    const std::int64_t start = k <= kTableLast
                                   ? yearStartTable[k - kTableFirst]
                                   : yearStartTable[kTableLast - kTableFirst] +
                                         daysInYears(calendarBaseYear + kTableLast, date.year - 1);
    dayNumber = start + dayOfYear;
    seconds += 86400.0 * static_cast<double>(dayNumber - 1);
  } else {
    const std::int64_t start = k >= kTableFirst ? yearStartTable[k - kTableFirst]
                                                : yearStartTable[0] - daysInYears(date.year, calendarBaseYear + kTableFirst - 1);
    dayNumber = start + dayOfYear;
    seconds += 86400.0 * static_cast<double>(dayNumber);
  }
  date.dayNumber = static_cast<std::int32_t>(dayNumber);
}

bool isValidStamp(std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                  std::int32_t second, std::int32_t millisecond) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
         minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 &&
         millisecond <= 999;
}

}  // namespace vprf
