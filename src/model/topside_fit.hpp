#pragma once
// The steps of the topside fit: a record's date, time and place turned into
// model inputs, the Chapman layer written in terms of the height offset, the
// start of the fit, the search over Hs and the result. fitTopside itself is
// declared in profile_model.hpp.
#include <cmath>
#include <cstdint>

#include "common/run_config.hpp"
#include "model/expansions.hpp"
#include "model/profile_model.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

// Degrees to radians.
inline constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// chapmanShape with the offset h - hm (km) and half the scale height (km):
// exp(0.5 (1 - z - exp(-z))), z = offset / halfScaleHeight.
// Above z = 40 exp(-z) < 4.3e-18 lies below half an ulp of 1 - z (|1 - z| >= 39,
// ulp >= 7.1e-15), so subtracting it cannot change the difference: the
// exponential is skipped there and the result stays bit-identical.
inline constexpr double kTailNegligible = 40.0;
inline double chapmanShapeAt(double offset, double halfScaleHeight) {
  const double z = offset / halfScaleHeight;
  const double tail = z > kTailNegligible ? 0.0 : std::exp(-z);
  return std::exp(0.5 * (1.0 - z - tail));
}

// Activity indices of a date: daily = 0.1 x plane 9, three-hourly = 0.1 x
// plane (hour div 3) + 1. A date or plane outside the index table reads 0.
struct ActivityIndices {
  double daily = 0.0;
  double threeHourly = 0.0;
};
ActivityIndices activityIndices(const IndexTable& table, std::int32_t year, std::int32_t month,
                                std::int32_t day, std::int32_t hour);

// Universal time in hours, (hour + minute/60) + second/3600 formed in single
// precision and then widened.
double universalTime(std::int32_t hour, std::int32_t minute, std::int32_t second);

// Local time in hours: longitude/15 + UT, then +24 if below 0, then -24 if
// above 24 (24 itself stays).
double localTime(double longitude, double ut);

// Season in months 0-12: d = day + days before the month in a common year
// (0 for a month outside 1-12); every fourth year from March on uses
// (d + UT/24)/366 x 12, all other dates (d - 1 + UT/24)/365 x 12.
double seasonMonths(std::int32_t year, std::int32_t month, std::int32_t day, double ut);

// Trapezoid weights of the height grid times two: H(2) - H(1) at the bottom,
// H(i+1) - H(i-1) inside, H(344) - H(343) at the top.
std::array<double, kHeightGridSize> trapezoidWeights();

inline constexpr double kSmallestTrialHs = 4.0;        // km, trials at or below are skipped
inline constexpr double kConverged = 0.01;             // TEC units
inline constexpr double kContentToElectronsPerM2 = 1e9;  // km cm^-3 -> m^-2

// What the search starts from: the inputs after their limits and lookups,
// the model inputs, the modelled Hs0 (150 km when clamped) and Hs/tH limited
// to 0.05-0.5, and the status digits so far.
struct FitStart {
  std::int32_t status = 0;
  double longitude = 0.0, magneticLatitude = 0.0, foF2 = 0.0, hmF2 = 0.0;
  double ut = 0.0, lt = 0.0, season = 0.0;
  double hs0 = 0.0, ratio = 0.0;
};
FitStart startFit(const FitInputs& in, const ModelTables& tables, TensorScratch& scratch);

// One evaluated trial of the search.
struct TopsideTrial {
  double hs = 0.0, tH = 0.0, nT = 0.0, hp = 0.0;
  double misfit = 0.0;  // modelled minus measured TEC, signed
};

// The stepwise search over Hs from startHs: searchRounds passes over
// m = searchStepsMax down to -searchStepsMax at Hs = m searchStep /
// (pass div 2 + 1) + the best Hs so far, skipping trials at or below 4 km,
// ending a pass where the misfit changes sign and the search once a pass
// leaves the best misfit below 0.01. `evaluate(hs)` gives a TopsideTrial.
// Returns the best trial; bestMisfit receives its |misfit|.
template <class Evaluate>
TopsideTrial searchScaleHeight(double startHs, const RunConfig& config, Evaluate&& evaluate,
                               double& bestMisfit) {
  TopsideTrial best = evaluate(startHs);
  bestMisfit = std::abs(best.misfit);
  double lastMisfit = best.misfit;  // of the last trial evaluated
  double center = best.hs;
  for (std::int32_t pass = 1; pass <= config.searchRounds; ++pass) {
    double remembered = 0.0;
    const double divisor = pass / 2 + 1;
    const std::int64_t top = config.searchStepsMax;
    for (std::int64_t m = top;; --m) {
      const double hs = static_cast<double>(m) * config.searchStep / divisor + center;
      if (hs <= kSmallestTrialHs) {
        // Before the pass's first evaluation this is the previous pass's last
        // misfit; after it, remembered already equals lastMisfit.
        remembered = lastMisfit;
      } else {
        const TopsideTrial t = evaluate(hs);
        lastMisfit = t.misfit;
        if (remembered * t.misfit < 0.0) {  // the misfit changed sign: pass ends here
          best = t;
          bestMisfit = std::abs(t.misfit);
          break;
        }
        if (std::abs(t.misfit) < bestMisfit) {
          best = t;
          bestMisfit = std::abs(t.misfit);
        }
        remembered = t.misfit;
      }
      if (m <= -top) break;
    }
    if (bestMisfit < kConverged || pass == config.searchRounds) break;
    center = best.hs;
  }
  return best;
}

// A trial whose misfit is exact, or an estimate within `error` of the exact
// misfit (its Hs, tH and NT are exact; its Hp may be an estimate too). An
// estimate is only kept when it settles the misfit's sign (|misfit| >
// error); otherwise the trial is evaluated exactly.
struct BoundedTrial {
  TopsideTrial trial;
  double error = 0.0;
  bool exact = true;
};

// Below this product of two misfits' lower bounds a product of the misfits
// themselves could round to zero; the sign test then takes exact values.
inline constexpr double kSmallestSettledProduct = 0x1p-1000;

// searchScaleHeight taking each decision from bounded estimates where their
// bounds settle it, and from exact trials where they do not: the same
// sequence of decisions, so the same best trial, whose exact evaluation is
// returned. `estimate(hs)` gives a BoundedTrial (exact when it cannot
// estimate), `exact(hs)` the exact TopsideTrial; both are pure functions of
// hs, so a trial at the best trial's Hs is the best trial itself.
template <class Estimate, class Exact>
TopsideTrial searchScaleHeightBounded(double startHs, const RunConfig& config, Estimate&& estimate,
                                      Exact&& exact, double& bestMisfit) {
  auto makeExact = [&](BoundedTrial& b) {
    if (b.exact) return;
    b.trial = exact(b.trial.hs);
    b.error = 0.0;
    b.exact = true;
  };
  auto evaluate = [&](double hs) {
    BoundedTrial b = estimate(hs);
    if (!(std::abs(b.trial.misfit) > b.error)) makeExact(b);
    return b;
  };
  // remembered · t < 0, remembered absent meaning 0.
  auto signChanged = [&](BoundedTrial* remembered, BoundedTrial& t) {
    if (remembered == nullptr) return false;
    BoundedTrial& r = *remembered;
    if (!(r.exact && t.exact)) {
      const double rm = r.trial.misfit, tm = t.trial.misfit;
      // An exact zero or NaN gives no negative product; equal signs neither.
      if ((r.exact && !(rm != 0.0 && !std::isnan(rm))) || (t.exact && !(tm != 0.0 && !std::isnan(tm))) ||
          (rm < 0.0) == (tm < 0.0)) {
        return false;
      }
      if ((std::abs(rm) - r.error) * (std::abs(tm) - t.error) >= kSmallestSettledProduct) return true;
      makeExact(r);
      makeExact(t);
    }
    return r.trial.misfit * t.trial.misfit < 0.0;
  };
  // |t| < |best|.
  auto smaller = [&](BoundedTrial& t, BoundedTrial& best) {
    if (t.trial.hs == best.trial.hs) return false;  // the same trial
    if (!(t.exact && best.exact)) {
      const double tm = std::abs(t.trial.misfit), bm = std::abs(best.trial.misfit);
      if (tm + t.error < bm - best.error) return true;
      if (tm - t.error > bm + best.error) return false;
      makeExact(t);
      makeExact(best);
    }
    return std::abs(t.trial.misfit) < std::abs(best.trial.misfit);
  };
  auto converged = [&](BoundedTrial& best) {
    if (!best.exact) {
      const double bm = std::abs(best.trial.misfit);
      if (bm + best.error < kConverged) return true;
      if (bm - best.error > kConverged) return false;
      makeExact(best);
    }
    return std::abs(best.trial.misfit) < kConverged;
  };

  BoundedTrial best = evaluate(startHs);
  BoundedTrial last = best;  // the last trial evaluated
  double center = best.trial.hs;
  for (std::int32_t pass = 1; pass <= config.searchRounds; ++pass) {
    BoundedTrial remembered;
    bool rememberedSet = false;  // unset: the misfit 0
    const double divisor = pass / 2 + 1;
    const std::int64_t top = config.searchStepsMax;
    for (std::int64_t m = top;; --m) {
      const double hs = static_cast<double>(m) * config.searchStep / divisor + center;
      if (hs <= kSmallestTrialHs) {
        remembered = last;
        rememberedSet = true;
      } else {
        BoundedTrial t = hs == best.trial.hs ? best : evaluate(hs);
        last = t;
        if (signChanged(rememberedSet ? &remembered : nullptr, t)) {
          best = t;
          break;
        }
        if (smaller(t, best)) best = t;
        remembered = t;
        rememberedSet = true;
      }
      if (m <= -top) break;
    }
    if (pass == config.searchRounds || converged(best)) break;
    center = best.trial.hs;
  }
  makeExact(best);
  bestMisfit = std::abs(best.trial.misfit);
  return best.trial;
}

// How a fit evaluates its trials: bounded estimates with exact trials where
// they leave a decision open (the default where the estimate is available),
// or every trial exactly. Both give the same fit, bit for bit.
enum class TrialPath { bounded, exact };

// fitTopside with the trial path chosen by the caller.
TopsideFit fitTopsideWith(const FitInputs& in, const ModelTables& tables, const RunConfig& config,
                          FitScratch& scratch, TrialPath path);

// Trials the fits on a scratch have evaluated (the bounded search does not
// evaluate again a trial at the best trial's own Hs) and how many exact
// content evaluations they took, each fit's exact best trial included; for
// measuring the bounded path.
struct TrialCounts {
  std::uint64_t trials = 0, exact = 0;
};
TrialCounts& trialCounts(FitScratch& scratch);

// The fit's result from its start and the best trial.
TopsideFit finishFit(const FitStart& start, const TopsideTrial& best, double bestMisfit);

}  // namespace vprf
