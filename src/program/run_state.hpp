#pragma once
// Everything one run keeps from start to exit: configuration, units, model
// tables, the station table and maps carried from job to job, the current
// records and the job counters.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "common/parallel_for.hpp"
#include "common/run_config.hpp"
#include "common/unit_numbers.hpp"
#include "program/record_series.hpp"
#include "program/run_driver.hpp"
#include "batch/batch_profiler.hpp"
#include "batch/batch_tables.hpp"
#include "batch/record_point_profilers.hpp"
#include "modeldata/model_tables.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

struct RunState {
  // base: the run's directory, where its relative file names are opened.
  explicit RunState(std::ostream& console, std::filesystem::path base = {})
      : units(console, std::move(base)) {}

  UnitTable units;
  RunOptions options;
  RunConfig config;
  TextSlots slots;
  RunMode mode;
  std::int32_t auxUnitsDigit = 0;

  std::unique_ptr<ModelTables> tables = std::make_unique<ModelTables>();
  // One fit scratch per worker.
  std::vector<FitWorkspace> scratches = std::vector<FitWorkspace>(availableWorkers());

  BatchTable batch;
  MapGeometry geometry;
  MapLayers layers;
  MapWork mapWork;

  // The last station record read, by a series or a station table: its date
  // and time, and (series) its record line. A series record's left-out
  // fields keep what is at their place here.
  DateStamp recordStamp;
  RecordLineValues recordLine;
  // The date and time of the point fits: set from recordStamp for the map
  // nodes; the sounding pass leaves the last sounding's in it.
  DateStamp pointStamp;

  std::int32_t jobNumber = 0;
  std::int32_t recordsProfiled = 0;
  std::int32_t soundingsProcessed = 0;
  // The job's fits of records, map nodes and soundings.
  FitTally recordFits, nodeFits, soundingFits;

  // The configurable layouts, parsed at their first use and reused.
  std::optional<Format> recordLayout;
  std::optional<Format> gridRowLayout;
  const Format& recordFormat();
  const Format& gridRowFormat();
};

}  // namespace vprf
