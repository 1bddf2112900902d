// Records per second of the library's fit against the batch program on the
// same 3000 station records with the same workers: Models::fit over an
// array of records, and a whole run of a working directory whose one job is
// those records as a station series (mode 0: an output line per record,
// model data loaded, input read, output written); the library's fit also in
// chunks with a progress call between them. The CPU column is the
// whole process's, every worker included: on a busy machine it compares the
// work of both more steadily than the wall clock.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vprf/models.hpp>
#include <vprf/run.hpp>

namespace vprf {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecordCount = 3000;

// A working directory with the demo's model data, the demo series
// configuration in mode 0 and one job of the demo's station records repeated
// to kRecordCount records; the same records as an array.
struct SeriesWork {
  fs::path directory = fs::temp_directory_path() / "vprf_library_benchmark";
  std::vector<StationRecord> records;

  SeriesWork() {
    const fs::path demo = fs::path(VPRF_SOURCE_DIR) / "demo";
    fs::remove_all(directory);
    fs::create_directories(directory / "tid");
    fs::create_directories(directory / "tec");
    fs::create_directories(directory / "ion");
    fs::create_directories(directory / "jobs");
    for (const char* name : {"VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"})
      fs::copy_file(demo / name, directory / name);
    std::ifstream config(demo / "configs" / "series.ini");
    std::string text((std::istreambuf_iterator<char>(config)), {});
    text.replace(text.find(" 19 100 0 "), 10, " 19 0 0 ");
    std::ofstream(directory / "VPRF.INI") << text;
    std::ofstream(directory / "jobs" / "series.inp") << "tec/T201703150000.dat\n";
    fs::copy_file(demo / "tec" / "T201703150000.dat", directory / "tec" / "T201703150000.dat");

    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(demo / "tid")) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::ofstream input(directory / "tid" / "I201703150000.dat");
    for (std::size_t k = 0; k < kRecordCount; ++k) {
      const std::string& line = lines[k % lines.size()];
      input << line << '\n';
      std::istringstream fields(line);
      StationRecord r;
      double carried = 0.0;
      fields >> r.year >> r.month >> r.day >> r.hour >> r.minute >> r.latitude >> r.longitude >>
          r.foF2 >> r.hmF2 >> carried >> r.tec;
      records.push_back(r);
    }
  }
  ~SeriesWork() { fs::remove_all(directory); }
};

// Keeps the calling thread (and the threads it starts) on `cpus` CPUs of its
// affinity mask while it lives, so that the run takes that many workers.
class CpuLimit {
 public:
  explicit CpuLimit(std::size_t cpus) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t limited;
    CPU_ZERO(&limited);
    std::size_t kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &limited);
        ++kept;
      }
    }
    sched_setaffinity(0, sizeof limited, &limited);
  }
  ~CpuLimit() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

void workerArgs(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  if (availableCpus() > 1) b->Arg(static_cast<std::int64_t>(availableCpus()));
}

void BM_ProgramSeries(benchmark::State& state) {
  const SeriesWork work;
  const std::size_t workers = static_cast<std::size_t>(state.range(0));
  const CpuLimit limit(workers);
  for (auto _ : state) {
    const int status = runDirectory(work.directory, {}, {});
    if (status != 0) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(kRecordCount),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProgramSeries)->ArgName("workers")->Apply(workerArgs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LibraryFit(benchmark::State& state) {
  const SeriesWork work;
  // The program's own configuration, so that both fit with the same settings.
  const Models models = Models::load(work.directory, work.directory / "VPRF.INI");
  std::vector<FitResult> results(work.records.size());
  // Tied to as many CPUs as it has workers, as the program's run is.
  const std::size_t workers = static_cast<std::size_t>(state.range(0));
  const CpuLimit limit(workers);
  // chunked 1: in chunks of about a tenth of a second with a progress call
  // between them, as the Python module fits (to look for Ctrl-C).
  std::size_t calls = 0;
  const FitProgress progress = [&calls](std::size_t) { ++calls; };
  const FitProgress& between = state.range(1) != 0 ? progress : FitProgress{};
  for (auto _ : state) {
    models.fit(work.records, results, workers, between);
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(kRecordCount),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["chunks"] = benchmark::Counter(static_cast<double>(calls),
                                                benchmark::Counter::kAvgIterations);
}
void workerAndChunkArgs(benchmark::internal::Benchmark* b) {
  for (const std::int64_t chunked : {0, 1}) {
    b->Args({1, chunked});
    if (availableCpus() > 1) b->Args({static_cast<std::int64_t>(availableCpus()), chunked});
  }
}
BENCHMARK(BM_LibraryFit)
    ->ArgNames({"workers", "chunked"})
    ->Apply(workerAndChunkArgs)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Loading the six model data files, part of every run.
void BM_LoadModels(benchmark::State& state) {
  const SeriesWork work;
  for (auto _ : state) benchmark::DoNotOptimize(Models::load(work.directory));
}
BENCHMARK(BM_LoadModels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vprf

BENCHMARK_MAIN();
