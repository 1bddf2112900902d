#pragma once
// The profile model: the two-layer Chapman profile, the topside fit, and the
// record and point profilers built on it.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <vprf/fit.hpp>

#include "modeldata/model_tables.hpp"

namespace vprf {

class TextUnit;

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

// A station record of a series as the record profiler takes and gives it.
// The record's own values are in `station` (the magnetic latitude
// kFromLatitudeMap, the TEC as read); carriedA and carriedB are two values
// of the record that the record line lists unchanged. The profiler fills
// `fit` and `densities`.
inline constexpr int kRecordDensityCount = 17;  // 100, 150, ..., 900 km
struct SeriesRecord {
  StationRecord station;
  double carriedA = 0.0, carriedB = 0.0;
  FitResult fit;
  // Electrons per cm^3 at 50 + 50 k km (k = 1..17), floored as flooredDensity.
  std::array<double, kRecordDensityCount> densities{};
};

// A point fitted by the point profiler: a map node or a sounding. The caller
// sets the position and foF2, hmF2 and TEC; the fit writes the magnetic
// latitude and longitude it used and the topside Hs, tH and Hp. A point that
// is fitted again starts from what the fit before left in it.
struct ProfilePoint {
  double magneticLatitude = kFromLatitudeMap;  // degrees; outside -90..90: from the latitude map
  double latitude = 0.0, longitude = 0.0;      // degrees north, east
  double foF2 = 0.0;                           // MHz
  double hmF2 = 0.0;                           // km
  double hs = 0.0, tH = 0.0, hp = 0.0;         // km, written by the fit
  double tec = 0.0;                            // TEC units
};

// Layer shape exp(0.5 (1 - z - exp(-z))), z = (h - hm) / (0.5 H); 1 at h = hm.
double chapmanShape(double h, double hm, double scaleHeight);

// Parameters of a two-layer profile. nmF2 = 12400 foF2^2; nT = nmF2 *
// chapmanShape(tH, hmF2, hs), the F2 density at the transition height.
struct ProfileParameters {
  double foF2 = 0.0, hmF2 = 0.0, hs = 0.0, tH = 0.0, nT = 0.0, hp = 0.0;
  double nmF2() const { return 12400.0 * (foF2 * foF2); }
};
// Makes the parameters with nT derived from foF2, hmF2, Hs and tH.
ProfileParameters makeProfileParameters(double foF2, double hmF2, double hs, double tH, double hp);

// Two-layer density (electrons per cm^3) at height h (km); below hmF2 the F2
// layer uses bottomsideRatio * Hs.
double profileDensity(double h, const ProfileParameters& p, double bottomsideRatio);

// profileDensity floored at 1e-71, as the record line and the printed
// profile list it.
double flooredDensity(double h, const ProfileParameters& p, double bottomsideRatio);

// The 344 heights (km) of the fit, 85 to 20000.
inline constexpr int kHeightGridSize = 344;
const std::array<double, kHeightGridSize>& heightGrid();

// A fit whose |misfit| lies below this many TEC units has converged: the
// search ends there, and the root solver reports every fit against it.
inline constexpr double kConverged = 0.01;

// The peak-limit part of a fit's status (units and tens digits), the value
// of the out-of-range line.
inline std::int32_t peakStatus(const FitResult& fit) { return fit.status % 100; }
// The fitted profile's parameters.
inline ProfileParameters profileParameters(const FitResult& fit) {
  return {fit.foF2, fit.hmF2, fit.hs, fit.tH, fit.nT, fit.hp};
}

// How many fits a job made, how many of them did not converge and how many
// fell on dates the daily index file does not give.
struct FitTally {
  std::int32_t fits = 0, notConverged = 0, datesMissing = 0;
  void add(bool converged, bool dateMissing) {
    ++fits;
    if (!converged) ++notConverged;
    if (dateMissing) ++datesMissing;
  }
  void add(const FitResult& fit) { add(fit.converged, fit.indicesMissing); }
};

// The topside fit, by config.solver: the stepwise search or the root
// solver (topside_fit.hpp). Pure function of its arguments (re-entrant); it
// writes nothing. The caller writes the out-of-range line (writePeakLimitLine) when
// peakStatus(fit) is not 0, at the point where the fit starts.
FitResult fitTopside(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                      FitWorkspace& scratch);

// " " + status in 11 columns + " " + tag, on the console.
void writePeakLimitLine(TextUnit& console, std::int32_t status, std::string_view tag);

inline constexpr std::string_view kRecordTag = " PxVPR-err";
inline constexpr std::string_view kPointTag = " P0VPR-err";

// Smallest TEC (TEC units) a station record is fitted with.
inline constexpr double kRecordTecFloor = 0.7;

// Record profiler: fits record.station with its TEC at least
// kRecordTecFloor, stores the fit and the densities at 100..900 km in the
// record and returns the status. Writes the out-of-range line.
std::int32_t profileRecord(SeriesRecord& record, const ModelTables& tables, const FitConfig& config,
                           FitWorkspace& scratch, TextUnit& console);
// The record profiler without the out-of-range line, which the caller writes
// from the returned fit; re-entrant, for records fitted side by side.
FitResult fitRecord(SeriesRecord& record, const ModelTables& tables, const FitConfig& config,
                    FitWorkspace& scratch);

// Point profiler: fits the point at the date and time of the stamp (year to
// minute), writes back the magnetic latitude, longitude, Hs, tH and Hp and
// returns the fit. Writes the out-of-range line.
FitResult profilePoint(const DateStamp& stamp, ProfilePoint& point, const ModelTables& tables,
                       const FitConfig& config, FitWorkspace& scratch, TextUnit& console);
// The point profiler without the out-of-range line; re-entrant.
FitResult fitPoint(const DateStamp& stamp, ProfilePoint& point, const ModelTables& tables,
                   const FitConfig& config, FitWorkspace& scratch);

}  // namespace vprf
