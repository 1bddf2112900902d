#pragma once
// One trial of the topside fit: what a trial topside scale height Hs gives
// (tH, NT, Hp, the modelled TEC and the misfit), the smallest Hs tried, the
// misfit at which a fit has converged, and the counters of trials.
#include <cstdint>

namespace vprf {

// One evaluated trial of the search or the root solver.
struct TopsideTrial {
  double hs = 0.0, tH = 0.0, nT = 0.0, hp = 0.0;
  double tec = 0.0;     // modelled TEC
  double misfit = 0.0;  // modelled minus measured TEC, signed
};

inline constexpr double kSmallestTrialHs = 4.0;  // km, trials at or below are skipped

// A fit whose |misfit| lies below this many TEC units has converged: the
// search ends there, and the root solver reports every fit against it.
inline constexpr double kConverged = 0.01;

// Trials the fits on a scratch have evaluated (the bounded search does not
// evaluate again a trial at the best trial's own Hs) and how many exact
// content evaluations they took, each fit's exact best trial included; for
// measuring the bounded path.
struct TrialCounts {
  std::uint64_t trials = 0, exact = 0;
  std::uint64_t enclosures = 0;  // content estimates enclosing a run of trials
};

}  // namespace vprf
