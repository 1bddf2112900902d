#include "common/calendar.hpp"

#include <array>
#include <cmath>

namespace vprf {

namespace {

constexpr bool isLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days before each month, common and leap year, and the year's length.
constexpr std::array<std::array<std::int32_t, 13>, 2> kDaysBeforeMonth{{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

// Days in a 400-year cycle of the Gregorian calendar, and from 0000-03-01
// (the first day of the cycle as counted below) to 2000-01-01.
constexpr std::int64_t kDaysPerEra = 146097;
constexpr std::int64_t kEraStartTo2000 = 730425;

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::int32_t daysInMonth(std::int64_t year, std::int32_t month) {
  const auto& before = kDaysBeforeMonth[isLeapYear(year) ? 1 : 0];
  return before[month] - before[month - 1];
}

// Counted in years that begin on 1 March, so that the leap day closes a year:
// 400-year eras of 146097 days, the day of the era from the year of the era
// and the day of that year (153 days per five months from March).
std::int64_t daysSince2000(std::int64_t year, std::int32_t month, std::int64_t day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * kDaysPerEra + dayOfEra - kEraStartTo2000;
}

void dateOfDay(std::int64_t days, CivilTime& date) {
  const std::int64_t z = days + kEraStartTo2000;
  const std::int64_t era = floorDiv(z, kDaysPerEra);
  const std::int64_t dayOfEra = z - era * kDaysPerEra;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / (kDaysPerEra - 1)) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = monthFromMarch + (monthFromMarch < 10 ? 3 : -9);
  date.year = static_cast<std::int32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  date.month = static_cast<std::int32_t>(month);
  date.day = static_cast<std::int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
}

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

  // Day numbers skip 0: from 2000 on they count from 1 (2000-01-01), before
  // it from -1 (1999-12-31).
  const std::int64_t days = daysSince2000(date.year, 1, 1) + dayOfYear - 1;
  const std::int64_t dayNumber = date.year >= calendarBaseYear ? days + 1 : days;
  seconds += 86400.0 * static_cast<double>(days);
  date.dayNumber = static_cast<std::int32_t>(dayNumber);
}

bool isValidStamp(std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                  std::int32_t second, std::int32_t millisecond) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
         minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 &&
         millisecond <= 999;
}

bool isValidCivilTime(const CivilTime& t) {
  if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) return false;
  if (!(t.second >= 0.0 && t.second < 60.0) || t.minute < 0 || t.minute > 59) return false;
  if (t.hour == 24) return t.minute == 0 && t.second == 0.0;
  return t.hour >= 0 && t.hour <= 23;
}

double secondsSince2000(const CivilTime& t) {
  const std::int64_t days = daysSince2000(t.year, t.month, t.day);
  return static_cast<double>((days * 24 + t.hour) * 3600 + t.minute * 60) + t.second;
}

CivilTime civilTime(double seconds) {
  const double whole = std::floor(seconds);
  const auto s = static_cast<std::int64_t>(whole);
  const std::int64_t days = floorDiv(s, 86400);
  const std::int64_t rest = s - days * 86400;
  CivilTime t;
  dateOfDay(days, t);
  t.hour = static_cast<std::int32_t>(rest / 3600);
  t.minute = static_cast<std::int32_t>(rest / 60 % 60);
  t.second = static_cast<double>(rest % 60) + (seconds - whole);
  return t;
}

}  // namespace vprf
