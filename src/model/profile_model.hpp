#pragma once
// The profile model: the two-layer Chapman profile, the topside fit, and the
// record and point profilers built on it.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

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

// Inputs of one topside fit.
struct FitInputs {
  double magneticLatitude = -100.0;  // outside [-90, 90]: from the latitude map
  double latitude = 0.0;
  double longitude = 0.0;
  double foF2 = 0.0;
  double hmF2 = 0.0;
  double tec = 0.0;
  std::int32_t year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// A fit whose |misfit| lies below this many TEC units has converged: the
// search ends there, and the root solver reports every fit against it.
inline constexpr double kConverged = 0.01;

struct TopsideFit {
  std::int32_t status = 0;  // ProfileStatus
  double magneticLatitude = 0.0, longitude = 0.0;
  double foF2 = 0.0, hmF2 = 0.0;  // after the peak limits
  double hs = 0.0, tH = 0.0, nT = 0.0, hp = 0.0;
  double misfit = 0.0;    // TEC units, |modelled - measured|
  double tecModel = 0.0;  // TEC units, the modelled TEC of the returned trial
  double ut = 0.0;        // hours
  bool converged() const { return misfit < kConverged; }
  // The peak-limit part of the status (units and tens digits), the value of
  // the out-of-range line.
  std::int32_t peakStatus() const { return status % 100; }
  ProfileParameters parameters() const { return {foF2, hmF2, hs, tH, nT, hp}; }
};

// How many fits a job made and how many of them did not converge.
struct FitTally {
  std::int32_t fits = 0, notConverged = 0;
  void add(const TopsideFit& fit) {
    ++fits;
    if (!fit.converged()) ++notConverged;
  }
};

// Working storage of one fit, owned by the caller; one per thread.
class FitScratch {
 public:
  FitScratch();
  ~FitScratch();
  FitScratch(FitScratch&&) noexcept;
  FitScratch& operator=(FitScratch&&) noexcept;
  struct Buffers;
  Buffers& buffers() { return *buffers_; }

 private:
  std::unique_ptr<Buffers> buffers_;
};

// The topside fit, by config.solver: the stepwise search or the root
// solver (topside_fit.hpp). Pure function of its arguments (re-entrant); it
// writes nothing. The caller writes the out-of-range line (writePeakLimitLine) when
// peakStatus() is not 0, at the point where the fit starts.
TopsideFit fitTopside(const FitInputs& in, const ModelTables& tables, const RunConfig& config,
                      FitScratch& scratch);

// " " + status in 11 columns + " " + tag, on the console.
void writePeakLimitLine(TextUnit& console, std::int32_t status, std::string_view tag);

inline constexpr std::string_view kRecordTag = " PxVPR-err";
inline constexpr std::string_view kPointTag = " P0VPR-err";

// Smallest TEC (TEC units) a station record is fitted with.
inline constexpr double kRecordTecFloor = 0.7;
// Magnetic latitude that makes the fit take it from the latitude map.
inline constexpr double kMagneticLatitudeFromMap = -100.0;

// The record profiler's inputs from a station record as read (stamp 1-5;
// values 2-8 latitude, longitude, foF2, hmF2, carried value A, TEC, carried
// value B): no seconds, A and B into values 10 and 11, the magnetic latitude
// from the map, the TEC at least kRecordTecFloor into value 6.
void prepareRecord(RecordStamp& stamp, RecordValues& values);

// Record profiler: reads stamp 1-6 and values 1-6, writes values 1, 3, 6-9,
// 12, 13 and 14-30; returns the status. Writes the out-of-range line.
std::int32_t profileRecord(const RecordStamp& stamp, RecordValues& values, const ModelTables& tables,
                           const RunConfig& config, FitScratch& scratch, TextUnit& console);
// The record profiler without the out-of-range line, which the caller writes
// from the returned fit; re-entrant, for records fitted side by side.
TopsideFit fitRecord(const RecordStamp& stamp, RecordValues& values, const ModelTables& tables,
                     const RunConfig& config, FitScratch& scratch);

// Point profiler: reads stamp 1-5 and values 1-5 and 9, writes values 1, 3, 6,
// 7, 8; returns the status. Writes the out-of-range line.
std::int32_t profilePoint(const PointStamp& stamp, PointValues& values, const ModelTables& tables,
                          const RunConfig& config, FitScratch& scratch, TextUnit& console);
// The point profiler without the out-of-range line; re-entrant.
TopsideFit fitPoint(const PointStamp& stamp, PointValues& values, const ModelTables& tables,
                    const RunConfig& config, FitScratch& scratch);

}  // namespace vprf
