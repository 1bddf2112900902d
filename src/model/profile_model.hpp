#pragma once
// The profile model: the two-layer Chapman profile, the topside fit, and the
// record and point profilers built on it.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <vprf/models.hpp>

#include "common/one_based.hpp"
#include "common/run_config.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

class TextUnit;

// One station record of a series: year, month, day, hour, minute, second and
// two further fields (set to 0 by the per-record driver).
using RecordStamp = OneBased<std::int32_t, 8>;
// Values 1..30 of a station record (see the per-record modes).
using RecordValues = OneBased<double, 30>;
// Point profiler parameters: 1 magnetic latitude, 2 latitude, 3 longitude,
// 4 foF2, 5 hmF2, 6 Hs, 7 tH, 8 Hp, 9 TEC.
using PointValues = OneBased<double, 9>;
// Year, month, day, hour, minute, second, millisecond (only the first five are read).
using PointStamp = OneBased<std::int32_t, 7>;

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

// How many fits a job made and how many of them did not converge.
struct FitTally {
  std::int32_t fits = 0, notConverged = 0;
  void add(const FitResult& fit) {
    ++fits;
    if (!fit.converged) ++notConverged;
  }
};

// The topside fit, by config.solver: the stepwise search or the root
// solver (topside_fit.hpp). Pure function of its arguments (re-entrant); it
// writes nothing. The caller writes the out-of-range line (writePeakLimitLine) when
// peakStatus(fit) is not 0, at the point where the fit starts.
FitResult fitTopside(const StationRecord& in, const ModelTables& tables, const RunConfig& config,
                      FitWorkspace& scratch);

// " " + status in 11 columns + " " + tag, on the console.
void writePeakLimitLine(TextUnit& console, std::int32_t status, std::string_view tag);

inline constexpr std::string_view kRecordTag = " PxVPR-err";
inline constexpr std::string_view kPointTag = " P0VPR-err";

// Smallest TEC (TEC units) a station record is fitted with.
inline constexpr double kRecordTecFloor = 0.7;

// The record profiler's inputs from a station record as read (stamp 1-5;
// values 2-8 latitude, longitude, foF2, hmF2, carried value A, TEC, carried
// value B): no seconds, A and B into values 10 and 11, the magnetic latitude
// from the map, the TEC at least kRecordTecFloor into value 6.
void prepareRecord(RecordStamp& stamp, RecordValues& values);

// Record profiler: reads stamp 1-6 and values 1-6, writes values 1, 3, 6-9,
// 12, 13 and 14-30; returns the status. Writes the out-of-range line.
std::int32_t profileRecord(const RecordStamp& stamp, RecordValues& values, const ModelTables& tables,
                           const RunConfig& config, FitWorkspace& scratch, TextUnit& console);
// The record profiler without the out-of-range line, which the caller writes
// from the returned fit; re-entrant, for records fitted side by side.
FitResult fitRecord(const RecordStamp& stamp, RecordValues& values, const ModelTables& tables,
                     const RunConfig& config, FitWorkspace& scratch);

// Point profiler: reads stamp 1-5 and values 1-5 and 9, writes values 1, 3, 6,
// 7, 8; returns the status. Writes the out-of-range line.
std::int32_t profilePoint(const PointStamp& stamp, PointValues& values, const ModelTables& tables,
                          const RunConfig& config, FitWorkspace& scratch, TextUnit& console);
// The point profiler without the out-of-range line; re-entrant.
FitResult fitPoint(const PointStamp& stamp, PointValues& values, const ModelTables& tables,
                    const RunConfig& config, FitWorkspace& scratch);

}  // namespace vprf
