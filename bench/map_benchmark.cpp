// One default map job: ten European stations and a TEC map turned into the
// six 81 x 86 maps, with the topside refitted at all 6966 fine nodes, on the
// bundled model data in demo/, by the search and by the root solver; and a
// sounding pass of 2000 soundings over its maps, which refits the topside
// twice per sounding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_config.hpp"
#include "common/unit_numbers.hpp"
#include "batch/batch_profiler.hpp"
#include "common/parallel_for.hpp"
#include "demo_models.hpp"
#include "reference_fit.hpp"
#include "solver_arguments.hpp"
#include "soundings/sounding_pass.hpp"
#include "trial_counts.hpp"
#include "textio/text_unit.hpp"

namespace {

using namespace vprf;

// Latitude, longitude, foF2 (MHz), hmF2 (km) of ten stations.
constexpr double kStations[][4] = {
    {51.7, -1.3, 7.1, 275.0}, {50.0, 4.6, 7.4, 270.0},  {54.6, 13.4, 6.8, 265.0},
    {49.9, 14.8, 7.6, 280.0}, {41.9, 12.5, 8.3, 290.0}, {40.4, -3.7, 8.6, 295.0},
    {37.8, 23.7, 9.0, 300.0}, {59.9, 10.7, 6.2, 260.0}, {64.6, 18.7, 5.5, 255.0},
    {55.5, 37.3, 6.5, 270.0}};

// A TEC map of 33 x 18 nodes over a slightly larger box, in tenths of a TEC
// unit, rising towards the south and the east.
std::string tecMapText() {
  std::ostringstream text;
  const int nx = 33, ny = 18;
  text << "DSAA\n " << nx << " " << ny << "\n -35 55\n 28 75\n 50 400\n";
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) text << " " << 150 + 4 * c + 8 * (ny - 1 - r);
    text << "\n";
  }
  return text.str();
}

// The default job's inputs: stations, TEC map, configuration and tables.
struct MapJob {
  std::ostringstream console;
  std::unique_ptr<ModelTables> tables = std::make_unique<ModelTables>();
  std::filesystem::path tecName =
      std::filesystem::temp_directory_path() / "vprf_map_benchmark_tec.dat";
  RunConfig config;  // the default box, 17 x 18 coarse and 81 x 86 fine nodes
  std::unique_ptr<BatchTable> table = std::make_unique<BatchTable>();
  DateStamp stamp;
  MapGeometry geometry;
  std::unique_ptr<MapLayers> layers = std::make_unique<MapLayers>();
  std::unique_ptr<MapWork> work = std::make_unique<MapWork>();
  TextUnit consoleUnit{kConsoleUnit, &console};
  TextUnit report{15, &console};
  TextUnit tecMap{13};
  bool ready = false;

  MapJob() {
    if (!bench::loadDemoModels(*tables)) return;
    std::ofstream(tecName) << tecMapText();
    for (const auto& s : kStations) {
      table->count += 1;
      BatchRow& row = table->row(table->count);
      row.magneticLatitude = -100.0;
      row.latitude = s[0];
      row.longitude = s[1];
      row.foF2 = s[2];
      row.hmF2 = s[3];
      row.tec = 25.0;
    }
    stamp = DateStamp{2017, 3, 15, 12, 0};
    tecMap.open(tecName.string());
    ready = true;
  }
  ~MapJob() {
    tecMap.close();
    std::filesystem::remove(tecName);
  }
  std::int32_t run(std::span<FitWorkspace> scratches) {
    return runBatchProfiler(*table, &tecMap, stamp, config, geometry, *layers, *work, *tables,
                            scratches, consoleUnit, report);
  }
};

void BM_DefaultMapJob(benchmark::State& state) {
  MapJob job;
  if (!job.ready) {
    state.SkipWithError("the demo model data files are missing or rejected");
    return;
  }
  job.config.fit.solver = bench::solverArgument(state);
  std::vector<FitWorkspace> scratches(static_cast<std::size_t>(state.range(0)));  // one per worker
  TrialCounts trials;
  for (auto _ : state) {
    if (job.run(scratches) != batchOk) state.SkipWithError("the map job failed");
    benchmark::DoNotOptimize(job.layers->layer(3).values.data());
    bench::collectTrialCounts(scratches, trials);
  }
  state.counters["nodes"] = job.config.fineNx * job.config.fineNy;
  bench::reportTrialCounts(state, trials);
}

// The node refits of the same job straight from the formulas, one node after
// another (the peak and TEC maps come from one run of the job beforehand; the
// stages before the refit take a few milliseconds and are left out).
void BM_ReferenceMapJob(benchmark::State& state) {
  MapJob job;
  FitWorkspace scratch;
  if (!job.ready || job.run(std::span<FitWorkspace>(&scratch, 1)) != batchOk) {
    state.SkipWithError("the map job failed");
    return;
  }
  reference::Scratch plain;
  const int nx = job.config.fineNx, ny = job.config.fineNy;
  std::vector<double> hs(static_cast<std::size_t>(nx * ny));
  for (auto _ : state) {
    for (int i = 1; i <= nx; ++i) {
      for (int j = 1; j <= ny; ++j) {
        StationRecord in;
        in.latitude = job.geometry.yFine[static_cast<std::size_t>(j - 1)];
        in.longitude = job.geometry.xFine[static_cast<std::size_t>(i - 1)];
        in.foF2 = job.layers->layer(1)(i, j);
        in.hmF2 = job.layers->layer(2)(i, j);
        in.tec = job.layers->layer(6)(i, j);
        setRecordDate(in, job.stamp);
        hs[static_cast<std::size_t>((i - 1) * ny + (j - 1))] =
            reference::fitTopside(in, *job.tables, job.config.fit, plain).hs;
      }
    }
  }
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      const double expected = std::min(std::max(hs[static_cast<std::size_t>((i - 1) * ny + (j - 1))],
                                                layerRange[2].low), layerRange[2].high);
      if (expected != job.layers->layer(3)(i, j)) {
        state.SkipWithError("the reference refit differs from the program's");
        return;
      }
    }
  }
  state.counters["nodes"] = nx * ny;
}

// 2000 soundings (layout B) spread over the default map box at heights of
// 150-1500 km, modelled from the maps of the default job.
struct SoundingJob {
  MapJob maps;
  std::filesystem::path soundingName =
      std::filesystem::temp_directory_path() / "vprf_map_benchmark_soundings.dat";
  std::filesystem::path outputName =
      std::filesystem::temp_directory_path() / "vprf_map_benchmark_soundings.out";
  UnitTable units{maps.console};
  TextSlots slots;
  DateStamp pointStamp;
  static constexpr int kSoundings = 2000;
  bool ready = false;

  SoundingJob() {
    FitWorkspace scratch;
    if (!maps.ready || maps.run(std::span<FitWorkspace>(&scratch, 1)) != batchOk) return;
    std::ofstream text(soundingName);
    for (int k = 0; k < kSoundings; ++k) {
      const double latitude = 31.0 + 41.0 * ((k * 37) % kSoundings) / kSoundings;
      const double longitude = -29.0 + 78.0 * ((k * 61) % kSoundings) / kSoundings;
      const double height = 150.0 + 1350.0 * ((k * 17) % kSoundings) / kSoundings;
      text << "2017 3 15 12 0 0 " << latitude << " 0 0 0 " << longitude << " 0 0 0 " << height
           << " 0 0 0 1e5 0 0 0\n";
    }
    slots.set(soundingFileName, soundingName.string());
    maps.config.soundingLayoutSwitch = 0.0;  // layout B
    maps.config.mapSwitch = 0.0;             // from the maps
    ready = true;
  }
  ~SoundingJob() {
    std::filesystem::remove(soundingName);
    std::filesystem::remove(outputName);
  }
  std::int32_t run(std::span<FitWorkspace> scratches, FitTally& fits) {
    units.open(kJobOutputUnit, outputName.string());
    const std::int32_t written =
        runSoundingPass(units, slots, maps.config, 0, *maps.table, maps.geometry, *maps.layers,
                        *maps.tables, scratches, pointStamp, fits);
    units.close(kSoundingUnit);
    units.close(kJobOutputUnit);
    return written;
  }
};

void BM_Soundings(benchmark::State& state) {
  SoundingJob job;
  if (!job.ready) {
    state.SkipWithError("the map job for the soundings failed");
    return;
  }
  job.maps.config.fit.solver = bench::solverArgument(state);
  std::vector<FitWorkspace> scratches(static_cast<std::size_t>(state.range(0)));
  TrialCounts trials;
  FitTally fits;
  for (auto _ : state) {
    if (job.run(scratches, fits) != SoundingJob::kSoundings) state.SkipWithError("soundings lost");
    bench::collectTrialCounts(scratches, trials);
  }
  state.counters["soundings"] = SoundingJob::kSoundings;
  state.counters["not_converged"] =
      benchmark::Counter(static_cast<double>(fits.notConverged), benchmark::Counter::kAvgIterations);
  bench::reportTrialCounts(state, trials);
}

// One job takes a minute or more on a small machine: a single iteration is
// enough. The arguments are the number of workers and the solver (0 search,
// 1 root).
BENCHMARK(BM_ReferenceMapJob)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DefaultMapJob)
    ->Apply(bench::workersAndSolvers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_Soundings)
    ->Apply(bench::workersAndSolvers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
