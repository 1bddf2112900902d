#pragma once
// The six model data files loaded once, and the topside fit of station
// records against them: the fit the batch program makes for every record of
// a station series, one record or many side by side.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <vprf/solver.hpp>

namespace vprf {

// The configuration values that change a fit, with the program's defaults.
struct FitConfig {
  double tecUnitFactor = 1e-16;        // electrons per m^2 -> TEC units
  double transitionHeightRatio = 2.2;  // tH never below this multiple of hmF2
  double bottomsideRatio = 2.5;        // bottomside / topside scale height
  double searchStep = 0.05;            // km, step of the Hs search
  std::int32_t searchStepsMax = 50;    // steps each side of the search centre
  std::int32_t searchRounds = 19;      // passes of the search
  std::int32_t auxMode = 0;            // units digit > 0: VPRF.LAT holds inclinations
  Solver solver = Solver::search;      // root: the three search settings are not used
};

// Magnetic latitude that makes the fit take it from the latitude map (any
// value outside -90..90 does).
inline constexpr double kFromLatitudeMap = -100.0;

// One station record, as a line of a station series holds it. Time in UT;
// seconds are not part of a record.
struct StationRecord {
  std::int32_t year = 2000, month = 1, day = 1, hour = 0, minute = 0;
  double latitude = 0.0;    // degrees north
  double longitude = 0.0;   // degrees east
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
  bool converged = false;  // misfit below 0.01 TEC units
  double ut = 0.0;        // hours
};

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

// The loaded model data with the fit configuration; immutable, cheap to
// copy (copies share the tables), safe to use from several threads.
class Models {
 public:
  // Loads VPRF.SFK, VPRF.CF4, VPRF.CF5, VPRF.CF3, VPRF.LAT and VPRF.CF6 from
  // the directory. Throws filesystem_error when the directory does not
  // exist, std::invalid_argument for a non-finite configuration value and
  // InputError for a missing or malformed file.
  static Models load(const std::filesystem::path& directory, const FitConfig& config = {});
  // As above with the configuration and the model file names read from a
  // configuration file (names relative to the directory).
  static Models load(const std::filesystem::path& directory,
                     const std::filesystem::path& configFile);

  const FitConfig& config() const;
  // The same model data with another solver (shares the tables).
  Models withSolver(Solver solver) const;
  // The status lines the program prints while it loads the files.
  const std::string& loadReport() const;

  // Fits one record. Throws std::invalid_argument for a non-finite value or
  // an impossible date or time.
  FitResult fit(const StationRecord& record, FitWorkspace& workspace) const;
  // Fits every record into results (same size) on up to `workers` threads
  // (0: every CPU the process may use), with one workspace per thread. The
  // records are checked before any is fitted.
  void fit(std::span<const StationRecord> records, std::span<FitResult> results,
           std::size_t workers = 0) const;

  struct Tables;

 private:
  Models(std::shared_ptr<const Tables> tables, const FitConfig& config);
  std::shared_ptr<const Tables> tables_;
  FitConfig config_;
};

// The CPUs this process may run on (at least 1).
std::size_t availableCpus();

}  // namespace vprf
