// The field of a 101 x 101 stack over the whole globe: densities at a
// million scattered points, slant TEC of 100000 lines of sight, and a
// 101 x 101 x 200 cube, each on every CPU the process may use (Arg: the
// workers; 0 = all).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <vprf/field.hpp>
#include <vprf/models.hpp>

namespace {

using namespace vprf;

// Parameters varying smoothly over the globe, inside the fit's ranges.
const Field& globalField() {
  // The field is built once, on the first call, and every benchmark reuses it; whichever timed
  // loop calls it first also pays for building it.
  static const Field field = [] {
    Grid g;
    // Steps of 3.6 degrees over 101 nodes run from -180 to 180 (k = 100 gives -180 + 360), so both
    // ends are nodes; latitudes likewise reach -90 and 90 with 1.8-degree steps.
    for (int k = 0; k <= 100; ++k) g.lon.push_back(-180.0 + 3.6 * k);
    for (int k = 0; k <= 100; ++k) g.lat.push_back(-90.0 + 1.8 * k);
    g.layers.assign(6, std::vector<double>(101 * 101));
    for (int j = 0; j <= 100; ++j) {
      for (int i = 0; i <= 100; ++i) {
        const double a = std::sin(0.06 * i), b = std::cos(0.05 * j);
        // Each layer holds 101 x 101 values with longitude index i varying fastest: node (i = 2, j
        // = 1) is n = 103.
        const std::size_t n = static_cast<std::size_t>(i + 101 * j);
        const double hs = 45.0 + 10.0 * b;
        g.layers[0][n] = 7.0 + 3.0 * a * b;
        g.layers[1][n] = 300.0 + 40.0 * a;
        g.layers[2][n] = hs;
        // This parameter is kept at 2.2 times the value of layer 1 or hs / 0.07, whichever is
        // larger: with a = 0 and b = 1, hs = 55 and layer 1 is 300, so it is max(660, 785.7) =
        // 785.7.
        g.layers[3][n] = std::max(2.2 * g.layers[1][n], hs / 0.07);
        g.layers[4][n] = 6.0 * hs;
        g.layers[5][n] = 20.0;
      }
    }
    return Field(g);
  }();
  return field;
}

std::size_t workersOf(const benchmark::State& state) {
  // Arg 0 means every CPU availableCpus() reports; any other value is the worker count itself.
  return state.range(0) == 0 ? availableCpus() : static_cast<std::size_t>(state.range(0));
}

void BM_DensityMillionPoints(benchmark::State& state) {
  const std::size_t n = 1000000;
  // The fixed seed gives the same million points on every run, so timings compare like with like.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> lat(n), lon(n), h(n), out(n);
  for (std::size_t k = 0; k < n; ++k) {
    lat[k] = -89.0 + 178.0 * unit(random);
    lon[k] = -179.0 + 358.0 * unit(random);
    h[k] = 85.0 + 1915.0 * unit(random);
  }
  for (auto _ : state) {
    globalField().density(lat, lon, h, out, workersOf(state));
    benchmark::DoNotOptimize(out.data());
  }
  // Items are points, so the reported rate is densities per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_DensityMillionPoints)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlantTecHundredThousandRays(benchmark::State& state) {
  const std::size_t n = 100000;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Ray> rays(n);
  for (Ray& r : rays) {
    r.latitude = -60.0 + 120.0 * unit(random);
    r.longitude = -170.0 + 340.0 * unit(random);
    r.height = 0.3 * unit(random);
    r.azimuth = 360.0 * unit(random);
    r.elevation = 10.0 + 80.0 * unit(random);
  }
  std::vector<SlantTec> out(n);
  for (auto _ : state) {
    globalField().slantTec(rays, out, kFieldTopHeight, workersOf(state));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
// A single timed pass over the 100000 rays.
BENCHMARK(BM_SlantTecHundredThousandRays)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Cube101x101x200(benchmark::State& state) {
  std::vector<double> heights, lat, lon;
  // 200 heights from 85 to 19985 km in 100 km steps; with the 101 x 101 nodes the cube has 2040200
  // values.
  for (int k = 0; k < 200; ++k) heights.push_back(85.0 + 100.0 * k);
  for (int k = 0; k <= 100; ++k) lat.push_back(-90.0 + 1.8 * k);
  for (int k = 0; k <= 100; ++k) lon.push_back(-180.0 + 3.6 * k);
  std::vector<double> out(heights.size() * lat.size() * lon.size());
  for (auto _ : state) {
    globalField().cube(heights, lat, lon, out, workersOf(state));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_Cube101x101x200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
