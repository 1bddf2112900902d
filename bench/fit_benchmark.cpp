// Cost of one topside fit and of its parts. The models come from the bundled
// data set in demo/ when it is there (loaded by the model data loaders), else
// from in-memory models of similar size.
//
// BM_FitTopsideFullSearch uses a TEC no profile can reach, so every pass runs
// to its end: 1 + searchRounds (2 searchStepsMax + 1) = 1920 trials with the
// default configuration; its "trial" counter is the time per trial.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "model/chapman_shapes.hpp"
#include "model/content_estimate.hpp"
#include "model/expansions.hpp"
#include "model/profile_model.hpp"
#include "model/vector_exp.hpp"
#include "demo_models.hpp"
#include "reference_fit.hpp"
#include "trial_counts.hpp"

namespace vprf {
namespace {

ExpansionAxis axis(double lo, double hi, double a, double b, int kind, int mode, int n) {
  return {lo, hi, a, b, kind, mode, n};
}

// Models of the size of the real ones: tensor models with Fourier and
// Chebyshev axes, a plasma model of 400 terms over six axes.
void buildInMemory(ModelTables& t) {
  constexpr double twoPi = 6.283185307179586;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> small(-0.05, 0.05);
  for (TensorModel* m : {&t.scaleHeightModel, &t.transitionModel}) {
    m->axes = {axis(0, 12, 0, twoPi, 3, 1, 3), axis(0, 24, 0, twoPi, 3, 1, 5), axis(-90, 90, -1, 1, 2, 2, 3),
               axis(0, 300, 0, 1, 1, 1, 2), axis(0, 100, 0, 1, 1, 1, 2)};
    for (double& c : m->coefficients) c = small(rng);
  }
  t.scaleHeightModel.coefficients[0] = 40.0;
  t.transitionModel.coefficients[0] = 0.12;
  TermModel& p = t.plasmaModel;
  p.rows = {axis(0, 12, 0, twoPi, 3, 1, 5),   axis(0, 24, 0, twoPi, 3, 1, 5), axis(-90, 90, -1, 1, 2, 2, 5),
            axis(-20, 20, -1, 1, 2, 1, 8),    axis(-1, 1, -1, 1, 1, 1, 2),    axis(-1, 1, -1, 1, 1, 3, 2),
            axis(3, 12, -1, 1, 1, -1, 30)};
  const int n[6] = {5, 5, 5, 8, 2, 2};
  for (int k = 0; k < 400; ++k) {
    std::array<std::int32_t, 6> i{};
    for (int d = 0; d < 6; ++d) i[d] = 1 + static_cast<int>(rng() % static_cast<unsigned>(n[d]));
    p.indices.push_back(k == 0 ? std::array<std::int32_t, 6>{1, 1, 1, 1, 1, 1} : i);
    p.coefficients.push_back(k == 0 ? 0.1 : small(rng));
  }
  p.termCount = static_cast<std::int32_t>(p.indices.size());
  t.latitudeMap.nx = 2;
  t.latitudeMap.ny = 2;
  t.latitudeMap.xLow = -180;
  t.latitudeMap.xHigh = 180;
  t.latitudeMap.yLow = -90;
  t.latitudeMap.yHigh = 90;
  t.latitudeMap.at(1, 1) = t.latitudeMap.at(2, 1) = -80;
  t.latitudeMap.at(1, 2) = t.latitudeMap.at(2, 2) = 80;
}

struct World {
  std::unique_ptr<ModelTables> tables = std::make_unique<ModelTables>();
  FitConfig config;
  std::string source;
  World() {
    if (bench::loadDemoModels(*tables)) {
      source = "demo models";
    } else {
      buildInMemory(*tables);
      source = "in-memory models";
    }
  }
};

const World& world() {
  static const World w;
  return w;
}

StationRecord inputs(double tec) {
  StationRecord in;
  in.latitude = 50.0;
  in.longitude = 15.0;
  in.foF2 = 7.5;
  in.hmF2 = 280.0;
  in.tec = tec;
  in.year = 2018;
  in.month = 6;
  in.day = 15;
  in.hour = 13;
  in.minute = 20;
  return in;
}

void BM_FitTopsideFullSearch(benchmark::State& state) {
  const World& w = world();
  FitWorkspace scratch;
  const StationRecord in = inputs(1e6);
  const double trials = 1.0 + w.config.searchRounds * (2.0 * w.config.searchStepsMax + 1.0);
  trialCounts(scratch) = {};
  for (auto _ : state) benchmark::DoNotOptimize(fitTopside(in, *w.tables, w.config, scratch));
  state.counters["trial"] = benchmark::Counter(trials, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  TrialCounts counts;
  bench::collectTrialCounts(std::span<FitWorkspace>(&scratch, 1), counts);
  bench::reportTrialCounts(state, counts);
  state.SetLabel(w.source + ", " + std::to_string(w.tables->plasmaModel.termCount) + " terms");
}
BENCHMARK(BM_FitTopsideFullSearch)->Unit(benchmark::kMillisecond);

// A reachable TEC, 2 % above the content of the starting profile: the search
// ends once a pass leaves the misfit below 0.01.
double typicalTec() {
  const World& w = world();
  FitWorkspace scratch;
  FitConfig start = w.config;
  start.searchRounds = 0;
  return 1.02 * fitTopside(inputs(0.0), *w.tables, start, scratch).misfit;
}

void BM_FitTopsideTypical(benchmark::State& state) {
  const World& w = world();
  FitWorkspace scratch;
  const StationRecord in = inputs(typicalTec());
  const FitResult fit = fitTopside(in, *w.tables, w.config, scratch);
  trialCounts(scratch) = {};
  for (auto _ : state) benchmark::DoNotOptimize(fitTopside(in, *w.tables, w.config, scratch));
  TrialCounts counts;
  bench::collectTrialCounts(std::span<FitWorkspace>(&scratch, 1), counts);
  bench::reportTrialCounts(state, counts);
  state.SetLabel(w.source + ", final misfit " + std::to_string(fit.misfit));
}
BENCHMARK(BM_FitTopsideTypical)->Unit(benchmark::kMillisecond);

// The same two fits straight from the formulas; they must give the same bits.
void referenceFit(benchmark::State& state, double tec) {
  const World& w = world();
  FitWorkspace scratch;
  reference::Scratch plain;
  const StationRecord in = inputs(tec);
  if (!reference::sameFit(reference::fitTopside(in, *w.tables, w.config, plain),
                          fitTopside(in, *w.tables, w.config, scratch))) {
    state.SkipWithError("the reference fit differs from the program's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(reference::fitTopside(in, *w.tables, w.config, plain));
}

void BM_ReferenceFitFullSearch(benchmark::State& state) { referenceFit(state, 1e6); }
BENCHMARK(BM_ReferenceFitFullSearch)->Unit(benchmark::kMillisecond);

void BM_ReferenceFitTypical(benchmark::State& state) { referenceFit(state, typicalTec()); }
BENCHMARK(BM_ReferenceFitTypical)->Unit(benchmark::kMillisecond);

// The plasma ratio of one trial: plain evaluator against the sweep that
// keeps the fixed inputs' bases and partial products.
void BM_PlasmaModelPlain(benchmark::State& state) {
  const World& w = world();
  TermScratch scratch;
  double x4 = 8.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluateTermModel(w.tables->plasmaModel, {5.5, 14.0, 45.0, x4, 0.0, 0.0}, scratch));
    x4 += 1e-6;
  }
}
BENCHMARK(BM_PlasmaModelPlain);

void BM_PlasmaModelSweep(benchmark::State& state) {
  const World& w = world();
  TermSweep sweep;
  sweep.prepare(w.tables->plasmaModel, 5.5, 14.0, 45.0, 0.0, 0.0);
  double x4 = 8.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sweep.evaluate(w.tables->plasmaModel, x4));
    x4 += 1e-6;
  }
}
BENCHMARK(BM_PlasmaModelSweep);

// One layer's Chapman shapes over the 344 heights, as a trial sweeps them.
void BM_ChapmanShapes(benchmark::State& state) {
  std::array<double, kHeightGridSize> shape{};
  double peak = 280.0;
  for (auto _ : state) {
    chapmanShapes(heightGrid().data(), kHeightGridSize, peak, 40, 0.5 * 2.5 * 110.0, 0.5 * 110.0,
                  shape.data());
    benchmark::DoNotOptimize(shape.data());
    peak += 1e-9;
  }
  state.SetLabel(vectorExpActive() ? "four-lane exponential" : "std::exp");
}
BENCHMARK(BM_ChapmanShapes);

// One trial's content estimate with its bound (both layers, eight heights at
// a time in single precision).
void BM_ContentEstimate(benchmark::State& state) {
  if (!contentEstimateActive()) {
    state.SkipWithError("the content estimate is not available on this processor");
    return;
  }
  ContentLayout layout;
  prepareContentLayout(layout, 280.0, 40, 12400.0 * 7.5 * 7.5);
  ContentEstimate estimate;
  double hs = 110.0;
  for (auto _ : state) {
    estimateContent(layout, 0.5 * 2.5 * hs, 0.5 * hs, 1100.0, 0.5 * 3.0 * hs, 1e4, estimate);
    benchmark::DoNotOptimize(estimate);
    hs += 1e-9;
  }
}
BENCHMARK(BM_ContentEstimate);

// The 344-height profile of one trial (two Chapman layers per height).
void BM_ProfileOnHeightGrid(benchmark::State& state) {
  const ProfileParameters p = makeProfileParameters(7.5, 280.0, 110.0, 1000.0, 600.0);
  for (auto _ : state) {
    double sum = 0.0;
    for (double h : heightGrid()) sum += profileDensity(h, p, 2.5);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ProfileOnHeightGrid);

}  // namespace
}  // namespace vprf

BENCHMARK_MAIN();
