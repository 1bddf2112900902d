/*
 * Turns a station record into the starting point of a fit. It limits foF2 and hmF2, wraps
 * longitude to -180..180 and looks up magnetic latitude when the record's is outside ±90. It then
 * derives UT, local time and season, and feeds these with the activity indices to the scale-height
 * and transition tensor models. Status collects digits along the way: foF2 in the units, hmF2 in
 * the tens, and model clamps in the thousands.
 */
#include "model/fit_inputs.hpp"

#include "model/map_interpolation.hpp"

namespace vprf {

namespace {

constexpr double kFoF2Low = 1.0, kFoF2High = 16.0;    // MHz
constexpr double kHmF2Low = 77.0, kHmF2High = 990.0;  // km
// Replaces Hs0 whenever the scale-height model clamped any input.
constexpr double kDefaultScaleHeight = 150.0;         // km, when the model clamped

// Cumulative days before each month; leap years are handled by the 366 divisor in seasonMonths.
constexpr std::array<std::int32_t, 12> kDaysBeforeMonthCommon{0,   31,  59,  90,  120, 151,
                                                              181, 212, 243, 273, 304, 334};

}  // namespace

ActivityIndices activityIndices(const IndexTable& table, std::int32_t year, std::int32_t month,
                                std::int32_t day, std::int32_t hour) {
  // hour / 3 + 1 maps hours 0..23 onto planes 1..8, so hour 14 reads plane 5.
  return {0.1 * table.value(year, month, day, 9), 0.1 * table.value(year, month, day, hour / 3 + 1)};
}

double universalTime(std::int32_t hour, std::int32_t minute, std::int32_t second) {
  const float ut = (static_cast<float>(hour) + static_cast<float>(minute) / 60.0f) +
                   static_cast<float>(second) / 3600.0f;
  return static_cast<double>(ut);
}

double localTime(double longitude, double ut) {
  // Example: longitude -75 at UT 3 gives -2, wrapped to 22.
  double lt = longitude / 15.0 + ut;
  if (lt < 0.0) lt += 24.0;
  if (lt > 24.0) lt -= 24.0;
  return lt;
}

double seasonMonths(std::int32_t year, std::int32_t month, std::int32_t day, double ut) {
  const std::int64_t before = (month >= 1 && month <= 12) ? kDaysBeforeMonthCommon[month - 1] : 0;
  const std::int64_t d = day + before;
  // The leap branch omits the -1: March 1 gives 60/366 × 12 ≈ 1.97 here, against 59/365 × 12 ≈
  // 1.94 in a common year.
  if (year % 4 == 0 && month > 2) return (static_cast<double>(d) + ut / 24.0) / 366.0 * 12.0;
  return (static_cast<double>(d - 1) + ut / 24.0) / 365.0 * 12.0;
}

FitStart startFit(const StationRecord& in, const ModelTables& tables, TensorScratch& scratch) {
  FitStart start;
  start.tec = in.tec;
  const ActivityIndices index = activityIndices(tables.indexTable, in.year, in.month, in.day, in.hour);

  start.longitude = in.longitude;
  if (start.longitude > 180.0) start.longitude -= 360.0;

  std::int32_t& status = start.status;
  start.foF2 = in.foF2;
  if (start.foF2 < kFoF2Low) {
    start.foF2 = kFoF2Low;
    status = 1;
  } else if (start.foF2 > kFoF2High) {
    start.foF2 = kFoF2High;
    status = 2;
  }
  start.hmF2 = in.hmF2;
  if (start.hmF2 < kHmF2Low) {
    start.hmF2 = kHmF2Low;
    // Tens digit on top of foF2's units digit: low foF2 with high hmF2 gives 21.
    status += 10;
  } else if (start.hmF2 > kHmF2High) {
    start.hmF2 = kHmF2High;
    status += 20;
  }

  start.magneticLatitude = in.magneticLatitude;
  // A latitude outside ±90 is treated as missing.
  if (start.magneticLatitude < -90.0 || start.magneticLatitude > 90.0) {
    start.magneticLatitude = interpolateLatitudeMap(tables.latitudeMap, start.longitude, in.latitude);
  }

  // A station record has no seconds.
  start.ut = universalTime(in.hour, in.minute, 0);
  start.lt = localTime(start.longitude, start.ut);
  start.season = seasonMonths(in.year, in.month, in.day, start.ut);
  const std::array<double, 5> inputs{start.season, start.lt, start.magneticLatitude, index.daily,
                                     index.threeHourly};

  const ModelValue scale = evaluateTensorModel(tables.scaleHeightModel, inputs, scratch);
  start.hs0 = scale.value;
  if (scale.clampCount > 0) {
    // Each clamped input adds 1000, so two clamps add 2000.
    status += 1000 * scale.clampCount;
    start.hs0 = kDefaultScaleHeight;
  }
  // The scratch can be reused here because the scale-height result has already been copied out.
  const ModelValue transition = evaluateTensorModel(tables.transitionModel, inputs, scratch);
  start.ratio = transition.value;
  if (start.ratio < kRatioLow) start.ratio = kRatioLow;
  if (start.ratio > kRatioHigh) start.ratio = kRatioHigh;
  if (transition.clampCount > 0) status += 2000 * transition.clampCount;
  return start;
}

}  // namespace vprf
