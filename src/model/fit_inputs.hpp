#pragma once
// What a fit starts from: the date and time it is made for (universal time,
// local time, season), the activity indices of the date, and the record's
// values after their limits with the modelled Hs0 and Hs/tH ratio.
#include <array>
#include <cstddef>
#include <cstdint>

#include <vprf/fit.hpp>

#include "model/expansions.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

// The date and time a fit is made for (UT). The fit reads year to minute;
// a sounding's second and millisecond travel with it, a station record has
// none (both 0).
struct DateStamp {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  friend bool operator==(const DateStamp&, const DateStamp&) = default;
};

// The stamp's fields in the order the files list them: year, month, day,
// hour, minute (all a station record has), second, millisecond.
inline constexpr std::array<std::int32_t DateStamp::*, 7> kDateStampFields{
    &DateStamp::year,   &DateStamp::month,  &DateStamp::day,        &DateStamp::hour,
    &DateStamp::minute, &DateStamp::second, &DateStamp::millisecond};
inline constexpr std::size_t kRecordStampFieldCount = 5;

// Gives the record the stamp's date and time, year to minute.
inline void setRecordDate(StationRecord& record, const DateStamp& stamp) {
  record.year = stamp.year;
  record.month = stamp.month;
  record.day = stamp.day;
  record.hour = stamp.hour;
  record.minute = stamp.minute;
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

// The modelled Hs/tH ratio is limited to this range; a ratio on a limit
// raises kRatioLimited.
inline constexpr double kRatioLow = 0.05, kRatioHigh = 0.5;

// What the search starts from: the inputs after their limits and lookups,
// the model inputs, the modelled Hs0 (150 km when clamped) and Hs/tH limited
// to kRatioLow-kRatioHigh, and the status digits so far.
struct FitStart {
  std::int32_t status = 0;
  double longitude = 0.0, magneticLatitude = 0.0, foF2 = 0.0, hmF2 = 0.0;
  double ut = 0.0, lt = 0.0, season = 0.0;
  double hs0 = 0.0, ratio = 0.0;
  double tec = 0.0;  // TEC units, measured
};
FitStart startFit(const StationRecord& in, const ModelTables& tables, TensorScratch& scratch);

}  // namespace vprf
