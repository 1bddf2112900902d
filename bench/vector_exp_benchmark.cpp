// Cost of the exponential over one height grid: expArray on 344 values
// against a loop of std::exp on the same values. The arguments are those of a
// Chapman layer, 0.5 (1 − z − exp(−z)) for z from −3 to 40 (−50 < x < 0.5).
// The "exp" counter is the time per exponential; the label tells which path
// expArray runs on this machine.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "model/vector_exp.hpp"

namespace vprf {
namespace {

constexpr std::size_t kHeights = 344;

std::array<double, kHeights> chapmanArguments() {
  std::array<double, kHeights> x{};
  for (std::size_t i = 0; i < kHeights; ++i) {
    const double z = -3.0 + 43.0 * static_cast<double>(i) / (kHeights - 1);
    x[i] = 0.5 * (1.0 - z - std::exp(-z));
  }
  return x;
}

void perExp(benchmark::State& state) {
  state.counters["exp"] = benchmark::Counter(static_cast<double>(kHeights),
                                             benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExpArray(benchmark::State& state) {
  const std::array<double, kHeights> x = chapmanArguments();
  std::array<double, kHeights> y{};
  for (auto _ : state) {
    expArray(x.data(), y.data(), kHeights);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  perExp(state);
  state.SetLabel(vectorExpActive() ? "four-lane exp" : "std::exp loop");
}
BENCHMARK(BM_ExpArray);

void BM_StdExpLoop(benchmark::State& state) {
  const std::array<double, kHeights> x = chapmanArguments();
  std::array<double, kHeights> y{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < kHeights; ++i) y[i] = std::exp(x[i]);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  perExp(state);
}
BENCHMARK(BM_StdExpLoop);

}  // namespace
}  // namespace vprf

BENCHMARK_MAIN();
