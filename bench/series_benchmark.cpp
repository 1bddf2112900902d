// Records per second of a station series job (mode 0: an output line per
// record) over the demo's station records, repeated to 2910 records: the
// program with one worker and with all, by the search and by the root
// solver, and the same records fitted straight from the formulas (search)
// one after another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/parallel_for.hpp"
#include "program/job_files.hpp"
#include "program/record_series.hpp"
#include "program/run_state.hpp"
#include "demo_models.hpp"
#include "reference_fit.hpp"
#include "solver_arguments.hpp"
#include "trial_counts.hpp"
#include "textio/list_input.hpp"

namespace vprf {
namespace {

namespace fs = std::filesystem;

// The demo's station records ten times over, in a temporary file.
struct SeriesInput {
  fs::path input = fs::temp_directory_path() / "vprf_series_benchmark_input.dat";
  fs::path output = fs::temp_directory_path() / "vprf_series_benchmark_output.dat";
  // The count of newline characters in the ten copies, taken as one record per line; it feeds the
  // records-per-second counter.
  std::int64_t records = 0;
  SeriesInput() {
    std::string text;
    // Every file in demo/tid is appended in directory-iteration order, which the standard leaves
    // unspecified; the record count does not depend on that order.
    for (const auto& entry : fs::directory_iterator(fs::path(VPRF_SOURCE_DIR) / "demo" / "tid")) {
      std::ifstream in(entry.path());
      text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream out(input);
    // The ten copies are written once, before any timed iteration, and every iteration reads this
    // same file from its start.
    for (int copy = 0; copy < 10; ++copy) out << text;
    records = 10 * std::count(text.begin(), text.end(), '\n');
  }
  // Removes both files once the benchmark is done, including the output that every iteration
  // rewrote.
  ~SeriesInput() {
    fs::remove(input);
    fs::remove(output);
  }
};

// Builds a fresh run for one iteration. It loads the demo models into the run's tables, selects
// mode 0 and the solver, and makes one FitWorkspace per worker. It opens the job's input and
// output units on the files, and returns null when the models fail to load.
std::unique_ptr<RunState> seriesRun(std::ostream& console, const SeriesInput& files,
                                    std::size_t workers, Solver solver = Solver::search) {
  auto run = std::make_unique<RunState>(console);
  if (!bench::loadDemoModels(*run->tables)) return nullptr;
  run->config.fit.solver = solver;
  run->mode = modeDigits(0);
  run->scratches = std::vector<FitWorkspace>(workers);
  run->units.open(kJobInputUnit, files.input.string());
  run->units.open(kJobOutputUnit, files.output.string());
  return run;
}

void BM_StationSeries(benchmark::State& state) {
  const SeriesInput files;
  std::ostringstream console;
  TrialCounts trials;
  for (auto _ : state) {
    // Model loading and unit opening happen while timing is paused, so the measured time covers
    // only the series job.
    state.PauseTiming();
    auto run = seriesRun(console, files, static_cast<std::size_t>(state.range(0)),
                         bench::solverArgument(state));
    state.ResumeTiming();
    // A null run means the demo models were missing or refused, so the benchmark stops with an
    // error rather than timing nothing.
    if (!run) {
      state.SkipWithError("the demo model data files are missing or rejected");
      return;
    }
    runRecordSeries(*run, 0);
    // Adds each workspace's trial counts to the running total and clears them. reportTrialCounts
    // then averages the total over the iterations.
    bench::collectTrialCounts(run->scratches, trials);
  }
  // kIsIterationInvariantRate multiplies records by the iteration count and divides by the elapsed
  // time. For example, 2910 records in a 100 ms iteration gives 29100 records per second.
  state.counters["records"] = benchmark::Counter(static_cast<double>(files.records),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  bench::reportTrialCounts(state, trials);
}
BENCHMARK(BM_StationSeries)
    ->Apply(bench::workersAndSolvers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same job one record after another with the fit straight from its
// formulas: read, prepare, fit, the 17 densities, the output line.
void BM_ReferenceStationSeries(benchmark::State& state) {
  const SeriesInput files;
  std::ostringstream console;
  for (auto _ : state) {
    state.PauseTiming();
    // One worker and the default search solver, matching the program's single-worker search runs.
    auto run = seriesRun(console, files, 1);
    state.ResumeTiming();
    if (!run) {
      state.SkipWithError("the demo model data files are missing or rejected");
      return;
    }
    reference::Scratch plain;
    DateStamp& s = run->recordStamp;
    RecordLineValues& v = run->recordLine;
    TextUnit& input = run->units[kJobInputUnit];
    while (true) {
      const ReadOutcome outcome =
          readList(input, {&s.year, &s.month, &s.day, &s.hour, &s.minute, &v(2), &v(3), &v(4), &v(5), &v(6), &v(7), &v(8)},
                   true, true);
      if (outcome.status == ReadStatus::EndOfFile) break;
      // A line that fails to read or carries an invalid date is skipped; only end of file ends the
      // loop.
      if (!outcome.ok() || !isValidStamp(s.month, s.day, s.hour, s.minute)) continue;
      // The raw v(6) and v(8) are kept in v(10) and v(11) before the fit overwrites them. v(6)
      // then becomes v(7) raised to at least 0.7, so 0.4 becomes 0.7.
      v(10) = v(6);
      v(11) = v(8);
      v(6) = std::max(v(7), 0.7);
      StationRecord in;
      in.latitude = v(2);
      in.longitude = v(3);
      in.foF2 = v(4);
      in.hmF2 = v(5);
      in.tec = v(6);
      in.year = s.year;
      in.month = s.month;
      in.day = s.day;
      in.hour = s.hour;
      in.minute = s.minute;
      const FitResult fit = reference::fitTopside(in, *run->tables, run->config.fit, plain);
      v(1) = fit.magneticLatitude;
      v(3) = fit.longitude;
      v(6) = fit.hs;
      v(7) = fit.tH;
      v(8) = fit.hp;
      v(9) = in.tec;
      v(12) = fit.misfit;
      v(13) = fit.ut;
      // Writes the densities at 100 to 900 km in 50 km steps (k = 1 gives 100, k = 17 gives 900)
      // into v(14)..v(30), each floored at 1e-71.
      for (int k = 1; k <= 17; ++k)
        v(13 + static_cast<std::size_t>(k)) =
            std::max(profileDensity(50.0 + 50.0 * k, profileParameters(fit), run->config.fit.bottomsideRatio), 1e-71);
      // Holds the five date fields in items[0..4], then v(1)..v(30) in items[5..34], 35 in all.
      std::array<FormatItem, 35> items;
      std::size_t item = 0;
      for (std::int32_t field : {s.year, s.month, s.day, s.hour, s.minute}) items[item++] = field;
      for (int k = 1; k <= 30; ++k) items[static_cast<std::size_t>(k + 4)] = v(static_cast<std::size_t>(k));
      writeFormatted(run->units[kJobOutputUnit], run->recordFormat(), items);
    }
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(files.records),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReferenceStationSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vprf

BENCHMARK_MAIN();
