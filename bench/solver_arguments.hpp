#pragma once
// Benchmark arguments of the jobs run by both solvers: the number of workers
// (1 and, on a machine with more, all), then 0 for the search or 1 for the
// root solver.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/parallel_for.hpp"
#include "common/run_config.hpp"

namespace vprf::bench {

inline void workersAndSolvers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"workers", "root"});
  for (std::int64_t solver : {0, 1}) {
    b->Args({1, solver});
    if (availableWorkers() > 1) b->Args({static_cast<std::int64_t>(availableWorkers()), solver});
  }
}

inline Solver solverArgument(const benchmark::State& state) {
  return state.range(1) == 1 ? Solver::root : Solver::search;
}

}  // namespace vprf::bench
