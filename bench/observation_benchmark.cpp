// Observations into sounding files, as vprf-prep --soundings does them: a
// CSV table of 10^6 points, and 3000 ionPrf files (copies of the real COSMIC
// profile of the tests), each read, cut to a map box, chosen for 24 hourly
// epochs and written as the epochs' sounding records (layout A).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vprf/observations.hpp>
#include <vprf/time.hpp>

#include "realdata/sounding_file.hpp"

namespace vprf {
namespace {

namespace fs = std::filesystem;

const double kFirstEpoch = secondsSince2000({2017, 3, 16, 0, 0, 0.0});
constexpr int kEpochs = 24;

// Chooses and writes every epoch's points; the characters written.
std::size_t stage(std::vector<ObservedPoint> points, const PrepBox& box) {
  SoundingSelection selection(std::move(points), box);
  std::size_t written = 0;
  for (int e = 0; e < kEpochs; ++e) {
    written += soundingFileText(selection.near(kFirstEpoch + 3600.0 * e, 1800.0), kSoundingLayoutA).size();
  }
  return written;
}

// 10^6 points over a day in a radar-like table: 1000 profiles of 1000
// heights each, from 80 S to 80 N and from 30 W to 50 E (a third in the box).
struct PointTable {
  fs::path name = fs::temp_directory_path() / "vprf_observation_benchmark.csv";
  PointTable() {
    std::ofstream out(name);
    out << "time,latitude,longitude,height,density\n";
    char line[128];
    for (int p = 0; p < 1000; ++p) {
      const int second = p * 86;
      for (int k = 0; k < 1000; ++k) {
        std::snprintf(line, sizeof line, "2017-03-16T%02d:%02d:%02dZ,%.3f,%.3f,%.2f,%.5e\n", second / 3600,
                      second / 60 % 60, second % 60, -80.0 + 0.16 * p, -30.0 + 0.08 * p, 90.0 + 0.9 * k,
                      1e5 + 37.0 * k);
        out << line;
      }
    }
  }
  ~PointTable() { fs::remove(name); }
};

void BM_PointTable(benchmark::State& state) {
  static const PointTable table;
  std::size_t written = 0;
  for (auto _ : state) {
    ObservationFile file = readObservations(table.name.string());
    written = stage(std::move(file.points), PrepBox{-30.0, 50.0, 30.0, 72.5});
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
  state.counters["characters_written"] = static_cast<double>(written);
}
BENCHMARK(BM_PointTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3000 copies of the real profile, named as a day of occultations.
struct ProfileFiles {
  fs::path folder = fs::temp_directory_path() / "vprf_observation_benchmark";
  std::vector<std::string> names;
  ProfileFiles() {
    fs::create_directories(folder);
    const fs::path real = fs::path(VPRF_SOURCE_DIR) / "tests/realdata/data/ionPrf_C006.2008.319.07.40.G28.nc";
    for (int k = 0; k < 3000; ++k) {
      names.push_back((folder / ("ionPrf_" + std::to_string(k) + ".nc")).string());
      fs::copy_file(real, names.back(), fs::copy_options::overwrite_existing);
    }
  }
  ~ProfileFiles() { fs::remove_all(folder); }
};

void BM_IonPrfFiles(benchmark::State& state) {
  static const ProfileFiles files;
  std::size_t written = 0;
  for (auto _ : state) {
    std::vector<ObservedPoint> points;
    for (const std::string& name : files.names) {
      const ObservationFile file = readObservations(name);
      points.insert(points.end(), file.points.begin(), file.points.end());
    }
    // The profile's own place (71 N 58 E) and time, its epochs around it.
    SoundingSelection selection(std::move(points), PrepBox{30.0, 90.0, 50.0, 80.0});
    written = 0;
    for (int e = 0; e < kEpochs; ++e) {
      const double epoch = secondsSince2000({2008, 11, 14, 0, 0, 0.0}) + 3600.0 * e;
      written += soundingFileText(selection.near(epoch, 1800.0), kSoundingLayoutA).size();
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(state.iterations() * 3000);
  state.counters["characters_written"] = static_cast<double>(written);
}
BENCHMARK(BM_IonPrfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vprf

BENCHMARK_MAIN();
