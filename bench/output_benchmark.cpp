// Cost of writing output records: the demo's series step (mode 100) writes
// 291 record lines, each followed by its 343-line printed profile, 3.3 MB in
// all. The same volume of formatted profile lines, written through a unit to
// a file in the temporary directory and closed, measures what the output path
// costs (buffering, and checking every write, flush and close).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 291;
constexpr int kProfileLines = 343;

void BM_WriteSeriesOutput(benchmark::State& state) {
  const fs::path file = fs::temp_directory_path() / "vprf_output_benchmark.dat";
  const Format line = Format::parse("(1x,F8.1,1P,2E12.4)");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    TextUnit unit(10);
    unit.open(file.string());
    for (int record = 0; record < kRecords; ++record) {
      for (int k = 0; k < kProfileLines; ++k) {
        const double height = 90.0 + 58.0 * k;
        writeFormatted(unit, line, {height, 1.0e5 / (1.0 + k), 2.5e4 + record});
      }
    }
    unit.close();
    bytes = static_cast<std::int64_t>(fs::file_size(file));
  }
  fs::remove(file);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteSeriesOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vprf

BENCHMARK_MAIN();
