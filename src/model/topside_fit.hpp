#pragma once
// The steps of the topside fit that turn a record's date, time and place into
// model inputs, and the Chapman layer written in terms of the height offset.
// fitTopside itself is declared in profile_model.hpp.
#include <cmath>
#include <cstdint>

#include "modeldata/model_tables.hpp"

namespace vprf {

// Degrees to radians.
inline constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// chapmanShape with the offset h - hm (km) and half the scale height (km):
// exp(0.5 (1 - z - exp(-z))), z = offset / halfScaleHeight.
// Above z = 40 exp(-z) < 4.3e-18 lies below half an ulp of 1 - z (|1 - z| >= 39,
// ulp >= 7.1e-15), so subtracting it cannot change the difference: the
// exponential is skipped there and the result stays bit-identical.
inline constexpr double kTailNegligible = 40.0;
inline double chapmanShapeAt(double offset, double halfScaleHeight) {
  const double z = offset / halfScaleHeight;
  const double tail = z > kTailNegligible ? 0.0 : std::exp(-z);
  return std::exp(0.5 * (1.0 - z - tail));
}

// Activity indices of a date: daily = 0.1 x plane 9, three-hourly = 0.1 x
// plane (hour div 3) + 1. A date or plane outside the index table reads 0.
struct ActivityIndices {
  double daily = 0.0;
  double threeHourly = 0.0;
};
ActivityIndices activityIndices(const IndexTable& table, std::int32_t year, std::int32_t month,
                                std::int32_t day, std::int32_t hour);

// Universal time in hours, (hour + minute/60) + second/3600 formed in single
// precision and then widened.
double universalTime(std::int32_t hour, std::int32_t minute, std::int32_t second);

// Local time in hours: longitude/15 + UT, then +24 if below 0, then -24 if
// above 24 (24 itself stays).
double localTime(double longitude, double ut);

// Season in months 0-12: d = day + days before the month in a common year
// (0 for a month outside 1-12); every fourth year from March on uses
// (d + UT/24)/366 x 12, all other dates (d - 1 + UT/24)/365 x 12.
double seasonMonths(std::int32_t year, std::int32_t month, std::int32_t day, double ut);

}  // namespace vprf
