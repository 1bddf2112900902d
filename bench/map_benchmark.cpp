// One default map job: ten European stations and a TEC map turned into the
// six 81 x 86 maps, with the topside refitted at all 6966 fine nodes, on the
// bundled model data in demo/.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/run_config.hpp"
#include "batch/batch_profiler.hpp"
#include "modeldata/model_loaders.hpp"
#include "textio/text_unit.hpp"

namespace {

using namespace vprf;

std::string slot(const std::filesystem::path& path) {
  std::string name = path.string();
  name.resize(kTextWidth, ' ');
  return name;
}

// Loads the six model data files; false when any is missing or rejected.
bool loadDemoModels(ModelTables& tables, std::ostream& console) {
  const std::filesystem::path demo = std::filesystem::path(VPRF_SOURCE_DIR) / "demo";
  UnitTable units(console);
  std::int32_t status = 0;
  loadIndexTable(units, 13, slot(demo / "VPRF.SFK"), tables.indexTable, tables.indexRecordCount, status);
  if (status != 0) return false;
  loadTensorModel(units, 13, slot(demo / "VPRF.CF4"), tables.scaleHeightModel, status);
  if (status != 0) return false;
  loadTensorModel(units, 13, slot(demo / "VPRF.CF5"), tables.transitionModel, status);
  if (status != 0) return false;
  loadThreeInputModel(units, 13, slot(demo / "VPRF.CF3"), tables.threeInputModel, status);
  if (status != 0) return false;
  status = 0;
  loadLatitudeMap(units, 13, slot(demo / "VPRF.LAT"), tables.latitudeMap, status);
  if (status != 0) return false;
  loadTermModel(units, 13, slot(demo / "VPRF.CF6"), tables.plasmaModel, status);
  return status <= 0;
}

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

void BM_DefaultMapJob(benchmark::State& state) {
  std::ostringstream console;
  auto tables = std::make_unique<ModelTables>();
  if (!loadDemoModels(*tables, console)) {
    state.SkipWithError("the demo model data files are missing or rejected");
    return;
  }
  const std::filesystem::path tecName =
      std::filesystem::temp_directory_path() / "vprf_map_benchmark_tec.dat";
  std::ofstream(tecName) << tecMapText();

  RunConfig config;  // the default box, 17 x 18 coarse and 81 x 86 fine nodes
  auto table = std::make_unique<BatchTable>();
  for (const auto& s : kStations) {
    table->count += 1;
    BatchRow& row = table->row(table->count);
    row(1) = -100.0;
    row(2) = s[0];
    row(3) = s[1];
    row(4) = s[2];
    row(5) = s[3];
    row(9) = 25.0;
  }
  PointStamp stamp;
  stamp(1) = 2017;
  stamp(2) = 3;
  stamp(3) = 15;
  stamp(4) = 12;
  MapGeometry geometry;
  auto layers = std::make_unique<MapLayers>();
  auto work = std::make_unique<MapWork>();
  std::vector<FitScratch> scratches(static_cast<std::size_t>(state.range(0)));  // one per worker
  TextUnit consoleUnit(kConsoleUnit, &console);
  TextUnit report(15, &console);
  TextUnit tecMap(13);
  tecMap.open(tecName.string());

  for (auto _ : state) {
    const std::int32_t status = runBatchProfiler(*table, &tecMap, stamp, config, geometry, *layers,
                                                 *work, *tables, scratches, consoleUnit, report);
    if (status != batchOk) state.SkipWithError("the map job failed");
    benchmark::DoNotOptimize(layers->layer(3).values.data());
  }
  tecMap.close();
  std::filesystem::remove(tecName);
  state.counters["nodes"] = config.fineNx * config.fineNy;
}

// One job takes a minute or more on a small machine: a single iteration is
// enough. The argument is the number of workers.
BENCHMARK(BM_DefaultMapJob)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
