#pragma once
// The calendar of the whole system: civil dates and times of day (UT) to
// continuous time since 2000-01-01 00:00:00 and back, on the proleptic
// Gregorian calendar without leap seconds. The record stamps of the batch
// input (convertCalendar) and the instants of the real-data files
// (vprf/time.hpp) both count their days here.
#include <cstdint>

#include <vprf/time.hpp>

namespace vprf {

inline constexpr std::int32_t calendarBaseYear = 2000;

struct CalendarDate {
  std::int32_t year = 2000;
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t dayOfYear = 0;  // written by convertCalendar
  std::int32_t dayNumber = 0;  // 1 = 2000-01-01, -1 = 1999-12-31; never 0
};

struct ClockTime {
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::int32_t millisecond = 0;
  std::int32_t secondsOfDay = 0;  // written by convertCalendar
};

// Fills dayOfYear, dayNumber, secondsOfDay and the continuous seconds.
// The caller guarantees month 1..12.
void convertCalendar(CalendarDate& date, ClockTime& time, double& seconds);

// True for the fields a record may carry: month 1-12, day 1-31, hour 0-23,
// minute 0-59, second 0-59, millisecond 0-999.
bool isValidStamp(std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                  std::int32_t second = 0, std::int32_t millisecond = 0);

// Days in a month (1-12) of a year.
std::int32_t daysInMonth(std::int64_t year, std::int32_t month);

// Days from 2000-01-01 to a date (0 for 2000-01-01, negative before it), for
// any year, month 1-12 and day from 1; a day beyond the month's length counts
// on into the following months.
std::int64_t daysSince2000(std::int64_t year, std::int32_t month, std::int64_t day);

// The date `days` days after 2000-01-01 (before it when negative): the
// inverse of daysSince2000. Writes year, month and day of `date` only.
void dateOfDay(std::int64_t days, CivilTime& date);

}  // namespace vprf
