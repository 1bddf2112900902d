#pragma once
// The record and point profilers: the topside fit of a station record of a
// series or of a point (a map node or a sounding), the values they keep,
// and the out-of-range line they write on the console when the fit set the
// peak to a limit.
#include <array>
#include <cstdint>
#include <string_view>

#include <vprf/fit.hpp>
#include <vprf/profile.hpp>

#include "model/fit_inputs.hpp"
#include "model/topside_fit.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

class TextUnit;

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
// sets the position and the shape's foF2 and hmF2 and the TEC; the fit
// writes the magnetic latitude and longitude it used and the shape's
// topside Hs, tH and Hp. A point that is fitted again starts from what the
// fit before left in it.
struct ProfilePoint : ProfileShape {
  double magneticLatitude = kFromLatitudeMap;  // degrees; outside -90..90: from the latitude map
  double latitude = 0.0, longitude = 0.0;      // degrees north, east
  double tec = 0.0;                            // TEC units
};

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

// The out-of-range line: " " + status in 11 columns + " " + tag, on the
// console. A profiler writes it when peakStatus(fit) is not 0, at the point
// where the fit starts.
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
