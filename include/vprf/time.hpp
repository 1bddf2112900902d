#pragma once
// Instants of the real-data files (IONEX map epochs, ionosonde record times,
// the epochs of a prepared directory) as seconds since 2000-01-01 00:00:00
// UTC, on the proleptic Gregorian calendar without leap seconds, as both
// file formats count time. The day count is the civil-from-days arithmetic
// of the Gregorian 400-year cycle (exact in integers for years 1..9999).
#include <cstdint>

namespace vprf {

struct CivilTime {
  std::int32_t year = 2000;
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  double second = 0.0;  // 0 <= second < 60
};

// True for year 1..9999, a month, a day of that month, hour 0-23 (24:00:00
// also, which IONEX writes for the end of a day), minute 0-59, second 0-<60.
bool isValidCivilTime(const CivilTime& t);

// Seconds since 2000-01-01 00:00:00 of a valid civil time.
double secondsSince2000(const CivilTime& t);

// The civil time of an instant (the inverse of secondsSince2000).
CivilTime civilTime(double seconds);

}  // namespace vprf
