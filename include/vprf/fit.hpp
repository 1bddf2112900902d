#pragma once
// The values of the topside fit: its configuration, a station record, what
// the fit gives for it and the flags it raises, and the working storage of
// one fitting thread. The fit itself is Models::fit (vprf/models.hpp).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <vprf/solver.hpp>

namespace vprf {

// The program's bottomside ratio: below hmF2 the F2 layer's scale height is
// this multiple of Hs.
inline constexpr double kDefaultBottomsideRatio = 2.5;

// The configuration values that change a fit, with the program's defaults
// and the ranges Models::load accepts: tecUnitFactor, transitionHeightRatio,
// bottomsideRatio and searchStep finite and > 0; searchStepsMax and
// searchRounds 0..kSearchSettingMax (searchRounds 0: no search, the starting
// profile is the fit); auxMode any value (its units digit is the latitude
// map's dip conversion switch).
struct FitConfig {
  double tecUnitFactor = 1e-16;        // electrons per m^2 -> TEC units
  double transitionHeightRatio = 2.2;  // tH never below this multiple of hmF2
  double bottomsideRatio = kDefaultBottomsideRatio;  // bottomside / topside scale height
  double searchStep = 0.05;            // km, step of the Hs search
  std::int32_t searchStepsMax = 50;    // steps each side of the search centre
  std::int32_t searchRounds = 19;      // passes of the search
  std::int32_t auxMode = 0;            // units digit > 0: VPRF.LAT holds inclinations
  Solver solver = Solver::search;      // root: the three search settings are not used
};

// Largest searchStepsMax and searchRounds: a record then costs up to
// 1 + 1000 x 2001 trials, some minutes; beyond, a fit would never end in
// practice.
inline constexpr std::int32_t kSearchSettingMax = 1000;

// Magnetic latitude that makes the fit take it from the latitude map (any
// value outside -90..90 does).
inline constexpr double kFromLatitudeMap = -100.0;

// One station record, as a line of a station series holds it. Time in UT;
// seconds are not part of a record.
struct StationRecord {
  std::int32_t year = 2000, month = 1, day = 1, hour = 0, minute = 0;
  double latitude = 0.0;    // degrees north, -90..90
  // Degrees east, any finite value. Within -180..360 it is used as the
  // program uses it (above 180 less 360); outside, it is first brought into
  // -180..180 by whole turns (exactly, as a remainder of 360).
  double longitude = 0.0;
  double foF2 = 0.0;        // MHz
  double hmF2 = 0.0;        // km
  double tec = 0.0;         // TEC units; below 0.7 the fit uses 0.7
  double magneticLatitude = kFromLatitudeMap;  // degrees
};

// What the fit gives for a record, as the record's output line shows it.
struct FitResult {
  std::int32_t status = 0;  // peak-limit digits (units foF2, tens hmF2) + 1000 Hs / 2000 tH warning
  double magneticLatitude = 0.0, longitude = 0.0;  // degrees, as used
  double foF2 = 0.0, hmF2 = 0.0;  // after the peak limits
  double hs = 0.0;      // km, topside scale height
  double tH = 0.0;      // km, transition height
  double nT = 0.0;      // electrons per cm^3, F2 density at tH
  double hp = 0.0;      // km, plasmaspheric scale height
  double tec = 0.0;       // TEC units, as fitted (after the floor)
  double misfit = 0.0;    // TEC units, |modelled - measured|
  double tecModel = 0.0;  // TEC units, modelled TEC of the profile (tecModel - tec has the sign)
  // misfit below 0.01 TEC units, tH within the profile's heights (85 to
  // 20000 km) and Hp not above its top (fitConverged)
  bool converged = false;
  double ut = 0.0;        // hours
  // The date has no record in the daily index file (VPRF.SFK): the fit took
  // its activity indices as 0, as the program does.
  bool indicesMissing = false;
  std::uint32_t flags = 0;  // FitFlag bits: the limits and fallbacks the fit met
};

// What a fit met on its way, as bits of FitResult::flags and of a map's
// flags grid. A map node adds the bits of the map's own clamps (a value
// left on its layer's limit).
enum FitFlag : std::uint32_t {
  kFoF2Limited = 1u << 0,          // foF2 set to a limit (fit 1-16 MHz, map 0.9-19 MHz)
  kHmF2Limited = 1u << 1,          // hmF2 set to a limit (fit 77-990 km, map 90-900 km)
  kHsLimited = 1u << 2,            // map: Hs set to its limit (4-800 km)
  kTHLimited = 1u << 3,            // map: tH set to its limit (250-7500 km)
  kHpLimited = 1u << 4,            // map: Hp set to its limit (90-9000 km)
  kTecLimited = 1u << 5,           // TEC raised to 0.7 (records) or set to a map limit (0.1-99)
  kModelInputsLimited = 1u << 6,   // the scale-height or transition model's inputs left their range
  kRatioLimited = 1u << 7,         // the modelled Hs/tH ratio set to its limit (0.05-0.5)
  kPlasmaFallback = 1u << 8,       // Hp from R = 9 cos^2(magnetic latitude) + 4: ln NT outside the model
  kHsAtSolverLimit = 1u << 9,      // root solver: Hs ended on its range's end (4 or 999 km)
  kOutsideProfile = 1u << 10,      // tH outside 85-20000 km or Hp above 20000 km
};

// A flag's name (as the Python results and the NetCDF maps give it) and
// what it says.
struct FitFlagName {
  FitFlag flag;
  std::string_view name;
  std::string_view meaning;
};
// Every flag, lowest bit first.
std::span<const FitFlagName> fitFlagNames();

// A fit's rule of convergence: |misfit| below 0.01 TEC units, tH within the
// profile's heights (85 to 20000 km) and Hp not above 20000 km. NaN fails.
bool fitConverged(double misfit, double tH, double hp);

// Working storage of one fit; one per thread that fits.
class FitWorkspace {
 public:
  FitWorkspace();
  ~FitWorkspace();
  FitWorkspace(FitWorkspace&&) noexcept;
  FitWorkspace& operator=(FitWorkspace&&) noexcept;
  struct Storage;
  Storage& storage() { return *storage_; }

 private:
  std::unique_ptr<Storage> storage_;
};

}  // namespace vprf
