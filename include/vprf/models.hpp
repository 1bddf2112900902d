#pragma once
// The six model data files loaded once, and the topside fit of station
// records against them: the fit the batch program makes for every record of
// a station series, one record or many side by side.
//
// The fit: from the record's date, time, place, foF2 and hmF2 the model data
// give the start of the topside scale height Hs, the transition height tH
// (at least transitionHeightRatio x hmF2) and the plasmaspheric scale height
// Hp; then Hs is adjusted until the content of the two-layer profile
// (vprf/profile.hpp), integrated by the trapezoid rule over 344 heights from
// 85 to 20000 km and scaled by tecUnitFactor, equals the measured TEC (the
// misfit |modelled - measured| in TEC units, 1 TECU = 1e16 electrons per m^2).
// How Hs is adjusted is the solver's choice (vprf/solver.hpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <vprf/fit.hpp>
#include <vprf/solver.hpp>

namespace vprf {

// Called on the fitting thread between chunks of a fit of many records with
// the number of records fitted so far; no other thread of the fit runs
// meanwhile. An exception it throws abandons the fit and leaves the call.
using FitProgress = std::function<void(std::size_t fitted)>;

// The loaded model data with the fit configuration; immutable, cheap to
// copy (copies share the tables), safe to use from several threads.
class Models {
 public:
  // Loads VPRF.SFK, VPRF.CF4, VPRF.CF5, VPRF.CF3, VPRF.LAT and VPRF.CF6 from
  // the directory. Throws filesystem_error when the directory does not
  // exist, std::invalid_argument for a configuration value outside its range
  // (see FitConfig; the message names the field) and InputError for a
  // missing or malformed file.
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
  // Days the daily index file gave (its records read up to its end or its
  // first malformed record, as the program reads it).
  std::int32_t indexDays() const;

  // Fits one record. Throws std::invalid_argument for a non-finite value, a
  // latitude outside -90..90 or an impossible date or time.
  FitResult fit(const StationRecord& record, FitWorkspace& workspace) const;
  // Fits every record into results (same size) on up to `workers` threads
  // (0, or more than the CPUs the process may use: those CPUs), with one
  // workspace per thread. The records are checked before any is fitted. The
  // records go in chunks of about a tenth of a second each, `progress`
  // (when given) being called between them.
  void fit(std::span<const StationRecord> records, std::span<FitResult> results,
           std::size_t workers = 0, const FitProgress& progress = {}) const;

  struct Tables;

 private:
  Models(std::shared_ptr<const Tables> tables, const FitConfig& config);
  std::shared_ptr<const Tables> tables_;
  FitConfig config_;
};

// The CPUs this process may run on (at least 1).
std::size_t availableCpus();

}  // namespace vprf
