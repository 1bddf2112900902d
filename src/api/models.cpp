// The library's fits: each record goes to the topside fit with its TEC
// floored, as the per-record modes fit every record they read.
#include <vprf/models.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <vprf/errors.hpp>

#include "common/calendar.hpp"
#include "common/parallel_for.hpp"
#include "common/run_config.hpp"
#include "common/unit_numbers.hpp"
#include "batch/record_point_profilers.hpp"
#include "model/topside_fit.hpp"
#include "modeldata/model_set.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// Holds the loaded tables together with the status text of their load, behind a shared pointer, so
// that a Models built by withSolver reads the same tables.
struct Models::Tables {
  ModelTables tables;
  std::string loadReport;
};

namespace {

void requirePositive(double value, std::string_view name) {
  // Both tests reject NaN and infinities, and the second also rejects zero and negatives, so a
  // searchStep of 0.0 throws.
  if (!std::isfinite(value) || !(value > 0.0)) {
    std::ostringstream text;
    text << "configuration value " << name << " must be finite and > 0, not " << value;
    throw std::invalid_argument(text.str());
  }
}

void requireSearchSetting(std::int32_t value, std::string_view name) {
  // Both ends are allowed: 0 and kSearchSettingMax pass, while -1 and kSearchSettingMax + 1 throw.
  if (value < 0 || value > kSearchSettingMax) {
    throw std::invalid_argument("configuration value " + std::string(name) + " must be 0.." +
                                std::to_string(kSearchSettingMax) + ", not " +
                                std::to_string(value));
  }
}

// The configuration values checked against their ranges (see FitConfig).
void requireValidValues(const FitConfig& config) {
  // Each check throws at the first bad value, so only the first fault in this order is reported.
  requirePositive(config.tecUnitFactor, "tecUnitFactor");
  requirePositive(config.transitionHeightRatio, "transitionHeightRatio");
  requirePositive(config.bottomsideRatio, "bottomsideRatio");
  requirePositive(config.searchStep, "searchStep");
  requireSearchSetting(config.searchStepsMax, "searchStepsMax");
  requireSearchSetting(config.searchRounds, "searchRounds");
}

void requireDirectory(const std::filesystem::path& directory) {
  if (!std::filesystem::is_directory(directory)) {
    throw std::filesystem::filesystem_error(
        "model directory does not exist", directory,
        std::make_error_code(std::errc::no_such_file_or_directory));
  }
}

// Loads the six files as the run does, its status lines kept as the report.
void loadTables(Models::Tables& loaded, const std::filesystem::path& directory,
                const TextSlots& slots, std::int32_t auxMode) {
  // Each file name is the slot's trimmed text joined under the model directory.
  auto name = [&](int slot) { return (directory / std::string(slots.trimmed(slot))).string(); };
  const ModelFileNames names{name(sfkFileName), name(cf4FileName), name(cf5FileName),
                             name(cf3FileName), name(latFileName), name(cf6FileName)};
  std::ostringstream console;
  bool complete = false;
  try {
    UnitTable units(console);
    // Only the last decimal digit of auxMode is passed, so 23 gives 3. The load's status lines go
    // to the string stream through the unit table.
    complete = loadModelSet(units, names, auxMode % 10, loaded.tables);
  } catch (const FatalError& fault) {
    // A fatal fault during the load reaches callers as InputError and keeps only its message.
    throw InputError(fault.what());
  }
  loaded.loadReport = console.str();
  // An incomplete load still stores its report, and the thrown error carries that report after its
  // first line.
  if (!complete) throw InputError("model data not loaded:\n" + loaded.loadReport);
}

void checkRecord(const StationRecord& r, std::size_t index) {
  auto fail = [&](const std::string& what) {
    throw std::invalid_argument("record " + std::to_string(index) + ": " + what);
  };
  // All six fields must be finite. Only latitude is also range-checked, because longitude is
  // wrapped later and the date fields go to isValidStamp.
  const std::pair<double, const char*> values[] = {
      {r.latitude, "latitude"}, {r.longitude, "longitude"}, {r.foF2, "foF2"},
      {r.hmF2, "hmF2"},         {r.tec, "tec"},             {r.magneticLatitude, "magnetic latitude"}};
  for (const auto& [value, name] : values) {
    if (!std::isfinite(value)) fail(std::string(name) + " is not finite");
  }
  if (!(r.latitude >= -90.0 && r.latitude <= 90.0)) {
    std::ostringstream text;
    text << "latitude " << r.latitude << " outside -90..90";
    fail(text.str());
  }
  if (!isValidStamp(r.month, r.day, r.hour, r.minute)) fail("impossible date or time");
}

// Longitude within the program's -180..360 as it is; any other brought into
// -180..180 by whole turns. fmod and the one turn added are exact.
double longitudeOnOneTurn(double longitude) {
  if (longitude >= -180.0 && longitude <= 360.0) return longitude;
  // Examples: 400 gives 40 from fmod and is kept, -200 stays -200 after fmod and becomes 160 after
  // one turn, and 720 gives 0.
  double wrapped = std::fmod(longitude, 360.0);
  if (wrapped > 180.0) wrapped -= 360.0;
  if (wrapped < -180.0) wrapped += 360.0;
  return wrapped;
}

// The fit of a checked record as the series driver makes it: the longitude
// on one turn, the TEC floored at kRecordTecFloor.
FitResult fitChecked(const StationRecord& r, const ModelTables& tables, const FitConfig& config,
                     FitWorkspace& workspace) {
  StationRecord prepared = r;
  prepared.longitude = longitudeOnOneTurn(r.longitude);
  // The fit sees only this copy, so the caller's record keeps its own TEC.
  prepared.tec = std::max(r.tec, kRecordTecFloor);
  FitResult result = fitTopside(prepared, tables, config, workspace);
  // The flag is set only when the floor changed the value; a TEC exactly at the floor is not
  // flagged.
  if (prepared.tec != r.tec) result.flags |= kTecLimited;
  return result;
}

}  // namespace

Models::Models(std::shared_ptr<const Tables> tables, const FitConfig& config)
    : tables_(std::move(tables)), config_(config) {}

// This overload names the model files from a default-built TextSlots and checks the directory
// before the configuration.
Models Models::load(const std::filesystem::path& directory, const FitConfig& config) {
  requireDirectory(directory);
  requireValidValues(config);
  auto loaded = std::make_shared<Tables>();
  loadTables(*loaded, directory, TextSlots(), config.auxMode);
  return Models(std::move(loaded), config);
}

Models Models::load(const std::filesystem::path& directory, const std::filesystem::path& configFile) {
  requireDirectory(directory);
  if (!std::filesystem::is_regular_file(configFile)) {
    throw std::filesystem::filesystem_error(
        "configuration file does not exist", configFile,
        std::make_error_code(std::errc::no_such_file_or_directory));
  }
  RunConfig runConfig;
  TextSlots slots;
  try {
    TextUnit file(kListUnit);
    file.open(configFile.string());
    // readRunConfig fills both the fit settings and the text slots, and those slots then name the
    // six model files.
    readRunConfig(file, runConfig, slots);
  } catch (const FatalError& fault) {
    throw InputError(fault.what());
  }
  const FitConfig config = runConfig.fit;
  requireValidValues(config);
  auto loaded = std::make_shared<Tables>();
  loadTables(*loaded, directory, slots, config.auxMode);
  return Models(std::move(loaded), config);
}

const FitConfig& Models::config() const { return config_; }

Models Models::withSolver(Solver solver) const {
  FitConfig config = config_;
  config.solver = solver;
  // The new Models shares the loaded tables and differs only in its solver, so no file is read
  // again.
  return Models(tables_, config);
}

const std::string& Models::loadReport() const { return tables_->loadReport; }

std::int32_t Models::indexDays() const { return tables_->tables.indexRecordCount; }

FitResult Models::fit(const StationRecord& record, FitWorkspace& workspace) const {
  // The record is checked as index 0, so a bad single record is reported as record 0.
  checkRecord(record, 0);
  return fitChecked(record, tables_->tables, config_, workspace);
}

void Models::fit(std::span<const StationRecord> records, std::span<FitResult> results,
                 std::size_t workers, const FitProgress& progress) const {
  if (records.size() != results.size()) {
    throw std::invalid_argument("records and results differ in size");
  }
  // Every record is checked before any fit starts, so a bad record throws while results is still
  // unwritten.
  for (std::size_t k = 0; k < records.size(); ++k) checkRecord(records[k], k);
  // More threads than CPUs only add scratch memory and switching.
  const std::size_t cpus = availableWorkers();
  if (workers == 0 || workers > cpus) workers = cpus;
  // There are no more workers than records, but at least one, so an empty span still has a
  // workspace. For example, 3 records on 8 CPUs use 3 workers.
  workers = std::min(workers, std::max<std::size_t>(records.size(), 1));
  std::vector<FitWorkspace> workspaces(workers);
  auto fitRange = [&](std::size_t first, std::size_t count) {
    // Each worker fits through its own workspace, chosen by worker index, and each result slot is
    // written exactly once.
    parallelFor(count, workers, [&](std::size_t index, std::size_t worker) {
      results[first + index] = fitChecked(records[first + index], tables_->tables,
                                          config_, workspaces[worker]);
    });
  };
  if (!progress) {
    fitRange(0, records.size());
    return;
  }
  // Chunks sized from the time the last one took, so that the caller hears
  // from the fit about ten times a second whatever a record costs.
  using Clock = std::chrono::steady_clock;
  constexpr double kChunkSeconds = 0.1;
  // The first chunk holds one record per worker.
  std::size_t chunk = workers;
  for (std::size_t first = 0; first < records.size();) {
    const std::size_t count = std::min(chunk, records.size() - first);
    const Clock::time_point start = Clock::now();
    fitRange(first, count);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    first += count;
    // The callback receives the count of records finished so far.
    progress(first);
    // A chunk timed at zero is treated as very fast and gets the largest growth.
    const double scale = seconds > 0.0 ? kChunkSeconds / seconds : 4.0;
    // The scale is held to 0.25..4 per step and no chunk drops below workers. With 4 workers, 8
    // records in 0.02 s give scale 5, clamped to 4, so the next chunk is 32. Then 32 records in
    // 0.4 s give 0.25, so the chunk after that is 8.
    chunk = std::max(workers, static_cast<std::size_t>(static_cast<double>(count) *
                                                       std::clamp(scale, 0.25, 4.0)));
  }
}

std::size_t availableCpus() { return availableWorkers(); }

}  // namespace vprf
