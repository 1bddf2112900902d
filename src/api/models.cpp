// The library's fits: each record goes to the topside fit with its TEC
// floored, as the per-record modes fit every record they read.
#include <vprf/models.hpp>

#include <algorithm>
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
#include "model/profile_model.hpp"
#include "modeldata/model_set.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

struct Models::Tables {
  ModelTables tables;
  std::string loadReport;
};

namespace {

void requireFinite(double value, std::string_view name) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument("configuration value " + std::string(name) + " is not finite");
  }
}

void requireFiniteValues(const FitConfig& config) {
  requireFinite(config.tecUnitFactor, "tecUnitFactor");
  requireFinite(config.transitionHeightRatio, "transitionHeightRatio");
  requireFinite(config.bottomsideRatio, "bottomsideRatio");
  requireFinite(config.searchStep, "searchStep");
}

// The run configuration a fit reads, from the library's.
RunConfig runConfigOf(const FitConfig& from) {
  RunConfig to;
  to.fit = from;
  return to;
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
  auto name = [&](int slot) { return (directory / std::string(slots.trimmed(slot))).string(); };
  const ModelFileNames names{name(sfkFileName), name(cf4FileName), name(cf5FileName),
                             name(cf3FileName), name(latFileName), name(cf6FileName)};
  std::ostringstream console;
  bool complete = false;
  try {
    UnitTable units(console);
    complete = loadModelSet(units, names, auxMode % 10, loaded.tables);
  } catch (const FatalError& fault) {
    throw InputError(fault.what());
  }
  loaded.loadReport = console.str();
  if (!complete) throw InputError("model data not loaded:\n" + loaded.loadReport);
}

void checkRecord(const StationRecord& r, std::size_t index) {
  auto fail = [&](const std::string& what) {
    throw std::invalid_argument("record " + std::to_string(index) + ": " + what);
  };
  const std::pair<double, const char*> values[] = {
      {r.latitude, "latitude"}, {r.longitude, "longitude"}, {r.foF2, "foF2"},
      {r.hmF2, "hmF2"},         {r.tec, "tec"},             {r.magneticLatitude, "magnetic latitude"}};
  for (const auto& [value, name] : values) {
    if (!std::isfinite(value)) fail(std::string(name) + " is not finite");
  }
  if (!isValidStamp(r.month, r.day, r.hour, r.minute)) fail("impossible date or time");
}

// The fit of a checked record as the series driver makes it: the TEC
// floored at kRecordTecFloor.
FitResult fitChecked(const StationRecord& r, const ModelTables& tables, const RunConfig& config,
                     FitWorkspace& workspace) {
  StationRecord floored = r;
  floored.tec = std::max(r.tec, kRecordTecFloor);
  return fitTopside(floored, tables, config, workspace);
}

}  // namespace

Models::Models(std::shared_ptr<const Tables> tables, const FitConfig& config)
    : tables_(std::move(tables)), config_(config) {}

Models Models::load(const std::filesystem::path& directory, const FitConfig& config) {
  requireDirectory(directory);
  requireFiniteValues(config);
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
    readRunConfig(file, runConfig, slots);
  } catch (const FatalError& fault) {
    throw InputError(fault.what());
  }
  const FitConfig config = runConfig.fit;
  requireFiniteValues(config);
  auto loaded = std::make_shared<Tables>();
  loadTables(*loaded, directory, slots, config.auxMode);
  return Models(std::move(loaded), config);
}

const FitConfig& Models::config() const { return config_; }

Models Models::withSolver(Solver solver) const {
  FitConfig config = config_;
  config.solver = solver;
  return Models(tables_, config);
}

const std::string& Models::loadReport() const { return tables_->loadReport; }

FitResult Models::fit(const StationRecord& record, FitWorkspace& workspace) const {
  checkRecord(record, 0);
  return fitChecked(record, tables_->tables, runConfigOf(config_), workspace);
}

void Models::fit(std::span<const StationRecord> records, std::span<FitResult> results,
                 std::size_t workers) const {
  if (records.size() != results.size()) {
    throw std::invalid_argument("records and results differ in size");
  }
  for (std::size_t k = 0; k < records.size(); ++k) checkRecord(records[k], k);
  if (workers == 0) workers = availableWorkers();
  workers = std::min(workers, std::max<std::size_t>(records.size(), 1));
  std::vector<FitWorkspace> workspaces(workers);
  const RunConfig config = runConfigOf(config_);
  parallelFor(records.size(), workers, [&](std::size_t index, std::size_t worker) {
    results[index] = fitChecked(records[index], tables_->tables, config, workspaces[worker]);
  });
}

std::size_t availableCpus() { return availableWorkers(); }

}  // namespace vprf
