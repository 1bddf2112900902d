#pragma once
// Benchmark counters of the fit's trials: how many the searches evaluated
// and what share of them took the exact path (undecided comparisons, trials
// outside the estimate's range, each fit's final best trial).
#include <benchmark/benchmark.h>

#include <span>

#include "model/profile_model.hpp"
#include "model/topside_fit.hpp"

namespace vprf::bench {

// Adds the counts of the scratches to `total` and clears them.
inline void collectTrialCounts(std::span<FitWorkspace> scratches, TrialCounts& total) {
  for (FitWorkspace& scratch : scratches) {
    total.trials += trialCounts(scratch).trials;
    total.exact += trialCounts(scratch).exact;
    total.enclosures += trialCounts(scratch).enclosures;
    trialCounts(scratch) = {};
  }
}

// Trials evaluated one by one per iteration, the exact content evaluations
// among them, the content estimates that enclosed runs of trials, and the
// exact share, as counters of the benchmark.
inline void reportTrialCounts(benchmark::State& state, const TrialCounts& total) {
  state.counters["trials"] = benchmark::Counter(static_cast<double>(total.trials), benchmark::Counter::kAvgIterations);
  state.counters["enclosures"] =
      benchmark::Counter(static_cast<double>(total.enclosures), benchmark::Counter::kAvgIterations);
  state.counters["exact"] = benchmark::Counter(static_cast<double>(total.exact), benchmark::Counter::kAvgIterations);
  state.counters["exact_share"] =
      total.trials == 0 ? 0.0 : static_cast<double>(total.exact) / static_cast<double>(total.trials);
}

}  // namespace vprf::bench
