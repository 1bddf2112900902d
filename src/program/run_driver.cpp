#include "program/run_driver.hpp"

#include <ostream>
#include <string>

#include "program/job_files.hpp"
#include "program/record_series.hpp"
#include "program/run_state.hpp"
#include "batch/batch_input.hpp"
#include "gridfile/grid_text.hpp"
#include "modeldata/model_set.hpp"
#include "soundings/sounding_pass.hpp"
#include "textio/fatal_error.hpp"
#include "textio/list_input.hpp"

namespace vprf {

namespace {

// Under the root solver the banner keeps the configuration's lines and adds
// this one after the line that tells how Hs is fitted.
constexpr int kFitBannerLine = 23;
constexpr std::string_view kRootBannerLine =
    "solver root: Hs solved where the profile content equals the TEC (--solver root)";

void writeNotExists(TextUnit& console, std::string_view name) {
  console.writeRecord(" " + std::string(name) + " NOT EXISTS ");
}

// Loads the six model data files named by the configuration. False when a
// status ends the run.
bool loadModelData(RunState& run) {
  const TextSlots& slots = run.slots;
  const ModelFileNames names{slots[sfkFileName], slots[cf4FileName], slots[cf5FileName],
                             slots[cf3FileName], slots[latFileName], slots[cf6FileName]};
  return loadModelSet(run.units, names, run.auxUnitsDigit, *run.tables);
}

void writeBatchError(RunState& run, std::int32_t status) {
  writeList(run.units.console(), {std::string_view(" Errors INP2,OUT2:"), status + 2000});
}

void copyStampToPoint(RunState& run) {
  run.pointStamp = run.recordStamp;
  run.pointStamp.second = 0;
  run.pointStamp.millisecond = 0;
}

void runSoundings(RunState& run) {
  run.soundingsProcessed =
      runSoundingPass(run.units, run.slots, run.config, run.mode.hundreds, run.batch, run.geometry,
                      run.layers, *run.tables, run.scratches, run.pointStamp, run.soundingFits);
}

// The batch profiler over the job's station table, then grid files (units
// digit 2) or the sounding pass (any other units digit).
void runMaps(RunState& run, const JobFiles& files, bool tecMapOpen) {
  copyStampToPoint(run);
  TextUnit* tecMap = tecMapOpen ? &run.units[kModelUnit] : nullptr;
  const std::int32_t status =
      runBatchProfiler(run.batch, tecMap, run.pointStamp, run.config, run.geometry, run.layers,
                       run.mapWork, *run.tables, run.scratches, run.units.console(),
                       run.units[kReportUnit]);
  if (status != 0) {
    writeBatchError(run, status);
    return;
  }
  run.nodeFits = run.mapWork.nodeFits;
  if (run.mode.units == 2) {
    const GridBox box = fineGridBox(run.config, run.geometry);
    writeStackGrids(run.units[kJobOutputUnit], run.gridRowFormat(), box, run.layers.layers);
    run.units[kJobOutputUnit].close();
    if (run.options.writesDiagnostics()) {
      run.units.open(kDiagnosticsUnit, diagnosticsFileName(files.output));
      const MapDiagnostics& d = run.mapWork.diagnostics;
      writeDiagnosticGrids(run.units[kDiagnosticsUnit], box, d.misfit, d.converged, d.flags);
      run.units[kDiagnosticsUnit].close();
    }
  } else {
    runSoundings(run);
  }
}

void processJob(RunState& run, const JobFiles& files, bool tecMapOpen) {
  const std::int32_t tens = run.mode.tens;
  if (tens <= 1) {
    const SeriesEnd end = runRecordSeries(run, tens == 1 ? 1 : 0);
    if (end == SeriesEnd::EndOfInput && run.mode.units >= 2) runMaps(run, files, tecMapOpen);
  } else if (tens == 2) {
    readBatchTable(run.units[kJobInputUnit], 9, run.config.mapSwitch, run.batch, run.recordStamp);
    runMaps(run, files, tecMapOpen);
  } else if (tens == 3) {
    if (run.config.mapSwitch < 0.0) {
      readBatchTable(run.units[kJobInputUnit], 10, run.config.mapSwitch, run.batch,
                     run.recordStamp);
    } else {
      const std::int32_t status =
          readGridStack(run.units[kJobInputUnit], run.config, run.geometry, run.layers);
      if (status != 0) {
        writeBatchError(run, status);
        return;
      }
    }
    runSoundings(run);
  }
}

void runJob(RunState& run, const JobFiles& files) {
  TextUnit& console = run.units.console();
  run.batch.count = 0;
  run.recordsProfiled = 0;
  run.soundingsProcessed = 0;
  run.recordFits = {};
  run.nodeFits = {};
  run.soundingFits = {};
  if (!run.units.exists(files.inputSlot)) {
    writeNotExists(console, files.input);
    return;
  }
  if (outputIsAnInput(files, run.units.base())) {
    console.writeRecord(" Output file is an input file: " + files.output);
    return;
  }
  run.units.open(kJobInputUnit, files.input);
  run.units.open(kJobOutputUnit, files.output);
  const bool tecMapOpen = run.units.exists(files.tecMapSlot);
  if (tecMapOpen) {
    run.units.open(kModelUnit, files.tecMap);
  } else {
    writeNotExists(console, files.tecMap);
  }
  processJob(run, files, tecMapOpen);
}

// A count of the job's fits by kind: heading + " records R of N, map nodes
// M of N, soundings S of N", R, M and S the tallies' `count`.
void writeTallyLine(RunState& run, std::string line, std::int32_t FitTally::*count) {
  const std::pair<const char*, const FitTally&> kinds[] = {
      {" records ", run.recordFits}, {", map nodes ", run.nodeFits}, {", soundings ", run.soundingFits}};
  for (const auto& [name, tally] : kinds) {
    line += name + std::to_string(tally.*count) + " of " + std::to_string(tally.fits);
  }
  run.units.console().writeRecord(line);
}

// The root solver's account of a job: the fits that did not converge.
void writeNotConvergedLine(RunState& run) {
  writeTallyLine(run, " not converged (|misfit| >= 0.01 TEC units after the clamps, or tH, Hp outside the profile):", &FitTally::notConverged);
}

// The job's fits on dates the daily index file does not give (their
// activity indices taken as 0), when there are any.
void writeMissingDatesLine(RunState& run) {
  if (run.recordFits.datesMissing + run.nodeFits.datesMissing + run.soundingFits.datesMissing == 0) return;
  writeTallyLine(run, " dates not in the daily index file (indices taken as 0):", &FitTally::datesMissing);
}

void endJob(RunState& run) {
  static const Format summary = Format::parse("(1X,  5I8  )");
  for (int unit : {kJobInputUnit, kJobOutputUnit, kModelUnit, kSoundingUnit, kDiagnosticsUnit}) {
    run.units.close(unit);
  }
  run.jobNumber += 1;
  const std::initializer_list<FormatItem> items = {run.jobNumber, run.recordsProfiled,
                                                   run.soundingsProcessed, run.batch.count};
  writeFormatted(run.units[kReportUnit], summary, items);
  // The finished job's line reaches the disk now: a later fault of the run
  // cuts the report back to here, never further.
  run.units[kReportUnit].flush();
  writeFormatted(run.units.console(), summary, items);
  if (run.config.fit.solver == Solver::root) writeNotConvergedLine(run);
  if (run.options.warnsDates()) writeMissingDatesLine(run);
}

int run(RunState& run) {
  const LoadedConfig loaded = loadRunConfig(run.units, run.config, run.slots);
  run.mode = modeDigits(loaded.runMode);
  run.auxUnitsDigit = loaded.auxUnitsDigit;
  // Map axes over the configured box from the start, so that a sounding pass
  // on maps that no job has built interpolates on a real grid.
  buildGridAxes(run.config, run.geometry);

  TextUnit& console = run.units.console();
  if (!run.units.exists(run.slots.trimmed(jobListFileName))) {
    writeNotExists(console, run.slots.trimmed(jobListFileName));
    return 0;
  }
  run.units.open(kListUnit, run.slots.trimmed(jobListFileName));
  run.units.open(kReportUnit, run.slots.trimmed(reportFileName), OnOutputFault::keepFlushed);
  if (!loadModelData(run)) return 0;

  std::string line;
  while (readLine(run.units[kListUnit], line, true, true).ok()) {
    run.slots.set(jobLine, line);
    const JobFiles files = deriveJobFiles(run.slots, run.mode);
    runJob(run, files);
    endJob(run);
  }

  run.units.close(kListUnit);
  run.units.close(kReportUnit);
  for (int slot = firstBannerLine; slot <= lastBannerLine; ++slot) {
    console.writeRecord(run.slots.trimmed(slot));
    if (slot == kFitBannerLine && run.config.fit.solver == Solver::root) console.writeRecord(kRootBannerLine);
  }
  return 0;
}

}  // namespace

int runProgram(std::ostream& console, std::ostream& errors, const RunOptions& options,
               const std::filesystem::path& base) {
  RunState state(console, base);
  state.options = options;
  state.config.fit.solver = options.solver;
  auto stop = [&](const FatalError& fault) {
    console.flush();
    errors << fault.what() << '\n';
    errors.flush();
    return 2;
  };
  try {
    const int status = run(state);
    state.units.closeAll();
    return status;
  } catch (const OutputFault& fault) {
    // A file left half written would look complete to the next run.
    state.units.discardAll();
    if (fault.quiet()) return 2;
    return stop(fault);
  } catch (const FatalError& fault) {
    // Lines written before an input or layout fault stay in their files,
    // unless they cannot be written either.
    std::string closing;
    try {
      state.units.closeAll();
    } catch (const OutputFault& late) {
      state.units.discardAll();
      closing = late.what();
    }
    const int status = stop(fault);
    if (!closing.empty()) errors << closing << '\n' << std::flush;
    return status;
  }
}

}  // namespace vprf
