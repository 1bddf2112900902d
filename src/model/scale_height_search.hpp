#pragma once
// The search over the topside scale height Hs in passes of steps of the
// configuration (searchStep, searchStepsMax, searchRounds), on three paths
// that take the same decisions: every trial exact, every trial bounded by a
// content estimate (exact where the bounds leave a decision open), or whole
// runs of a pass's trials decided from enclosures of their misfits (the
// ranged search). docs/fast-trials.md derives the bounds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <vprf/fit.hpp>

#include "model/topside_trial.hpp"

namespace vprf {

// The stepwise search over Hs from startHs: searchRounds passes over
// m = searchStepsMax down to -searchStepsMax at Hs = m searchStep /
// (pass div 2 + 1) + the best Hs so far, skipping trials at or below 4 km,
// ending a pass where the misfit changes sign and the search once a pass
// leaves the best misfit below 0.01. `evaluate(hs)` gives a TopsideTrial.
// Returns the best trial; bestMisfit receives its |misfit|.
template <class Evaluate>
TopsideTrial searchScaleHeight(double startHs, const FitConfig& config, Evaluate&& evaluate,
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

// The decisions of the search taken from bounded trials: from the bounds
// where they settle a comparison, from exact trials (made in place) where
// they do not. `estimate(hs)` gives a BoundedTrial (exact when it cannot
// estimate), `exact(hs)` the exact TopsideTrial; both are pure functions of
// hs, so a trial at the best trial's Hs is the best trial itself.
template <class Estimate, class Exact>
struct BoundedDecisions {
  Estimate& estimate;
  Exact& exact;

  void makeExact(BoundedTrial& b) {
    if (b.exact) return;
    b.trial = exact(b.trial.hs);
    b.error = 0.0;
    b.exact = true;
  }
  BoundedTrial evaluate(double hs) { return settled(estimate(hs)); }
  // An estimated trial, made exact where its sign is not certain.
  BoundedTrial settled(BoundedTrial b) {
    if (!(std::abs(b.trial.misfit) > b.error)) makeExact(b);
    return b;
  }
  // remembered · t < 0, remembered absent meaning 0.
  bool signChanged(BoundedTrial* remembered, BoundedTrial& t) {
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
  }
  // |t| < |best|.
  bool smaller(BoundedTrial& t, BoundedTrial& best) {
    if (t.trial.hs == best.trial.hs) return false;  // the same trial
    if (!(t.exact && best.exact)) {
      const double tm = std::abs(t.trial.misfit), bm = std::abs(best.trial.misfit);
      if (tm + t.error < bm - best.error) return true;
      if (tm - t.error > bm + best.error) return false;
      makeExact(t);
      makeExact(best);
    }
    return std::abs(t.trial.misfit) < std::abs(best.trial.misfit);
  }
  bool converged(BoundedTrial& best) {
    if (!best.exact) {
      const double bm = std::abs(best.trial.misfit);
      if (bm + best.error < kConverged) return true;
      if (bm - best.error > kConverged) return false;
      makeExact(best);
    }
    return std::abs(best.trial.misfit) < kConverged;
  }
};

// searchScaleHeight taking each decision from bounded estimates where their
// bounds settle it, and from exact trials where they do not: the same
// sequence of decisions, so the same best trial, whose exact evaluation is
// returned.
template <class Estimate, class Exact>
TopsideTrial searchScaleHeightBounded(double startHs, const FitConfig& config, Estimate&& estimate,
                                      Exact&& exact, double& bestMisfit) {
  BoundedDecisions<std::remove_reference_t<Estimate>, std::remove_reference_t<Exact>> decide{estimate, exact};
  BoundedTrial best = decide.evaluate(startHs);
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
        BoundedTrial t = hs == best.trial.hs ? best : decide.evaluate(hs);
        last = t;
        if (decide.signChanged(rememberedSet ? &remembered : nullptr, t)) {
          best = t;
          break;
        }
        if (decide.smaller(t, best)) best = t;
        remembered = t;
        rememberedSet = true;
      }
      if (m <= -top) break;
    }
    if (pass == config.searchRounds || decide.converged(best)) break;
    center = best.trial.hs;
  }
  decide.makeExact(best);
  bestMisfit = std::abs(best.trial.misfit);
  return best.trial;
}

// The ranged search looks for the first sign change of a pass in runs of
// kFirstRunLength trials, then kRunGrowth times as many each time.
inline constexpr std::size_t kFirstRunLength = 8, kRunGrowth = 4;
// Runs of at most kSmallestRun trials are taken one by one: an enclosure
// costs about as much as two trials.
inline constexpr std::size_t kSmallestRun = 3;
// A pass whose phase 2 tried at least this many enclosures and dropped
// nothing is barren.
inline constexpr std::size_t kBarrenEnclosures = 16;

// Working storage of one pass of the ranged search: per trial, in the
// order of the pass, its Hs, its bounded trial once evaluated, and the
// trials left to compare one by one. Sized once for the largest pass.
struct PassStorage {
  std::vector<double> hs;
  std::vector<BoundedTrial> trial;
  std::vector<unsigned char> evaluated;
  std::vector<std::uint32_t> kept;
  explicit PassStorage(std::size_t largestPass)
      : hs(largestPass), trial(largestPass), evaluated(largestPass), kept(largestPass) {}
};

// searchScaleHeightBounded deciding a pass from enclosures of the misfits of
// whole runs of consecutive trials instead of trial by trial. Only the
// outcome of a pass matters to the search: the trial where the misfit first
// changes sign when there is one, otherwise the trial of smallest |misfit|
// (the first of equal ones, and only when smaller than the best so far); and
// the last trial evaluated, which a later pass may remember.
//  1. The sign change, in runs of growing length from the pass's first
//     trial: a run whose misfits all have one certain sign, the
//     sign of the trial before it (or with no trial before it), holds no
//     change; a run without a certain sign is cut in halves; a single trial
//     is evaluated and tested as in the trial-by-trial search.
//  2. Without a change: a trial at one end of each run is evaluated, and
//     every part of a run whose smallest |misfit| lies certainly above the
//     smallest upper bound found so far is dropped (cut in halves until a
//     part is dropped or is a single trial); the trials left are compared
//     in the pass's order as in the trial-by-trial search.
//  3. A pass with the centre and step of the pass before holds its trials
//     and takes its decisions again: it is passed over.
// `enclosures` gives the enclosures of a pass's trials, whose Hs the search
// has put in storage.hs in the pass's order:
//   prepare(n): called once the n trial Hs of a pass are in place (what
//     a trial needs is then formed when a run first holds it);
//   below(k0, k1, low) / above(k0, k1, high): a value at most (at least)
//     every exact misfit of the trials k0..k1 (each Hs above
//     kSmallestTrialHs), or false where none can be given;
//   estimate(k): the bounded trial k, as `estimate(hs[k])` gives it (what
//     a run's enclosure formed of the trial is reused).
// Takes the trial-by-trial search when a pass is longer than the storage.
template <class Estimate, class Exact, class Enclosures>
TopsideTrial searchScaleHeightRanged(double startHs, const FitConfig& config, Estimate&& estimate,
                                     Exact&& exact, Enclosures& enclosures, PassStorage& storage,
                                     double& bestMisfit) {
  const std::size_t n = 2 * static_cast<std::size_t>(std::max<std::int32_t>(config.searchStepsMax, 0)) + 1;
  if (n > storage.hs.size()) return searchScaleHeightBounded(startHs, config, estimate, exact, bestMisfit);
  BoundedDecisions<std::remove_reference_t<Estimate>, std::remove_reference_t<Exact>> decide{estimate, exact};
  BoundedTrial best = decide.evaluate(startHs);
  BoundedTrial last = best;  // the last trial evaluated
  double center = best.trial.hs;
  double* hs = storage.hs.data();
  BoundedTrial* trial = storage.trial.data();
  unsigned char* evaluated = storage.evaluated.data();
  std::uint32_t* kept = storage.kept.data();

  // The pass's trial k, evaluated once.
  auto trialAt = [&](std::size_t k) -> BoundedTrial& {
    if (!evaluated[k]) {
      trial[k] = hs[k] == best.trial.hs ? best : decide.settled(enclosures.estimate(k));
      evaluated[k] = 1;
    }
    return trial[k];
  };
  // +1 with `low` (-1 with `high`) when every misfit of trials k0..k1 is
  // certainly positive (negative) and at least `low` (at most `high`); 0
  // otherwise. The sign found last is tried first.
  int likelySign = 1;
  // Phase 2 below drops parts of runs by their enclosures, except where
  // |misfit| is flat on the scale of the enclosures' widths: after two
  // passes in a row whose enclosures dropped nothing, the next passes up to
  // restUntil take their trials one by one (2 passes, then 4, 8, ... while
  // the passes between stay barren).
  int barrenPasses = 0;
  std::int32_t restUntil = 0;
  auto runSign = [&](std::size_t k0, std::size_t k1, double& low, double& high) {
    for (int side = 0; side < 2; ++side) {
      const bool positive = (likelySign > 0) == (side == 0);
      if (positive ? enclosures.below(k0, k1, low) && low > 0.0 : enclosures.above(k0, k1, high) && high < 0.0) {
        likelySign = positive ? 1 : -1;
        return likelySign;
      }
    }
    return 0;
  };
  // Whether every |misfit| of trials k0..k1 lies certainly above `bound`
  // (>= 0): each misfit above it, or each below -bound (a computed end
  // beyond the computed bound means the real bound is exceeded too). The
  // sign found last is tried first; the other side is not enclosed where
  // the first end lies within (-bound, bound], as every misfit then lies
  // on that end's side of it.
  auto runBeyond = [&](std::size_t k0, std::size_t k1, double bound) {
    for (int side = 0; side < 2; ++side) {
      const bool positive = (likelySign > 0) == (side == 0);
      double end = 0.0;
      if (!(positive ? enclosures.below(k0, k1, end) : enclosures.above(k0, k1, end))) continue;
      const double least = positive ? end : -end;
      if (least > 0.0) likelySign = positive ? 1 : -1;
      if (least > bound) return true;
      if (least > -bound) return false;
    }
    return false;
  };
  // The sign of a remembered misfit where it is certain, else 0.
  auto certainSign = [](const BoundedTrial& r) {
    const double m = r.trial.misfit;
    if (!(std::abs(m) > r.error)) return 0;
    return m > 0.0 ? 1 : -1;
  };

  double lastCentre = 0.0, lastDivisor = 0.0;  // of the pass before
  for (std::int32_t pass = 1; pass <= config.searchRounds; ++pass) {
    const double divisor = pass / 2 + 1;
    const std::int64_t top = config.searchStepsMax;
    // A pass with the same centre and step as the one before holds the same
    // trials, and so takes the same decisions: it ends at the same trial
    // that ended the pass before, or finds none smaller than the best,
    // which is the smallest of these trials or smaller. Nothing changes.
    if (pass > 1 && center == lastCentre && divisor == lastDivisor) continue;
    lastCentre = center;
    lastDivisor = divisor;
    for (std::size_t k = 0; k < n; ++k) {
      hs[k] = static_cast<double>(top - static_cast<std::int64_t>(k)) * config.searchStep / divisor + center;
      evaluated[k] = 0;
    }
    enclosures.prepare(n);

    // 1. The first sign change.
    BoundedTrial remembered;
    bool rememberedSet = false;  // unset: the misfit 0
    bool changed = false;
    auto single = [&](std::size_t k) {
      BoundedTrial& t = trialAt(k);
      last = t;
      if (decide.signChanged(rememberedSet ? &remembered : nullptr, t)) {
        best = t;
        changed = true;
        return;
      }
      remembered = t;
      rememberedSet = true;
    };
    auto scan = [&](auto& self, std::size_t k0, std::size_t k1) -> void {
      while (!changed) {
        if (k1 - k0 < kSmallestRun) {  // cheaper one by one
          for (std::size_t k = k0; k <= k1 && !changed; ++k) single(k);
          return;
        }
        double low = 0.0, high = 0.0;
        const int sign = runSign(k0, k1, low, high);
        if (sign != 0 && (!rememberedSet || certainSign(remembered) == sign)) {
          // No change inside the run: its last trial is remembered by its
          // enclosure, which settles its sign.
          // Its misfit is the enclosure's end nearer zero with no error: not
          // a bound around the misfit, but all the sign test needs, a
          // certain sign and a lower bound of the size (the trial is made
          // exact where that does not settle the test).
          BoundedTrial end;
          end.trial.hs = hs[k1];
          end.trial.misfit = sign > 0 ? low : high;
          end.error = 0.0;
          end.exact = false;
          if (evaluated[k1]) end = trial[k1];
          last = end;
          remembered = end;
          rememberedSet = true;
          return;
        }
        if (sign != 0) {  // the first trial may change sign against the one before
          single(k0);
          ++k0;
          continue;
        }
        const std::size_t middle = k0 + (k1 - k0) / 2;
        self(self, k0, middle);
        k0 = middle + 1;
      }
    };
    // Runs of growing length from the start of the pass, so that a pass
    // that changes sign early needs no enclosure of its far trials.
    std::size_t length = kFirstRunLength;
    for (std::size_t k = 0; k < n && !changed;) {
      if (hs[k] <= kSmallestTrialHs) {
        remembered = last;
        rememberedSet = true;
        ++k;
        continue;
      }
      std::size_t end = k;
      while (end + 1 < n && end + 1 < k + length && hs[end + 1] > kSmallestTrialHs) ++end;
      scan(scan, k, end);
      k = end + 1;
      length *= kRunGrowth;
    }

    // 2. Without a change, the smallest |misfit|.
    if (!changed) {
      // The smallest upper bound of |misfit| found, and the trial of the pass
      // it belongs to: first the best trial before the pass, which is the
      // pass's trial at its centre (where that lies above the smallest Hs).
      double bound = std::abs(best.trial.misfit) + best.error;
      std::size_t boundTrial = static_cast<std::size_t>(top);
      auto boundBy = [&](std::size_t k) {
        const BoundedTrial& t = trialAt(k);
        const double b = std::abs(t.trial.misfit) + t.error;
        if (b < bound) {
          bound = b;
          boundTrial = k;
        }
      };
      std::size_t keptCount = 0;
      std::size_t dropped = 0, enclosed = 0;
      auto sift = [&](auto& self, std::size_t k0, std::size_t k1) -> void {
        if (k1 - k0 < kSmallestRun || pass <= restUntil) {  // one by one
          for (std::size_t k = k0; k <= k1; ++k) {
            boundBy(k);
            kept[keptCount++] = static_cast<std::uint32_t>(k);
          }
          return;
        }
        // A part holding the trial of the bound cannot lie above it.
        if (boundTrial < k0 || boundTrial > k1) {
          ++enclosed;
          if (runBeyond(k0, k1, bound)) {
            ++dropped;
            return;
          }
        }
        const std::size_t middle = k0 + (k1 - k0) / 2;
        self(self, k0, middle);
        self(self, middle + 1, k1);
      };
      for (std::size_t k = 0; k < n;) {
        if (hs[k] <= kSmallestTrialHs) {
          ++k;
          continue;
        }
        std::size_t end = k;
        while (end + 1 < n && hs[end + 1] > kSmallestTrialHs) ++end;
        // The end of the run nearer zero where the misfit rises with Hs.
        boundBy((likelySign > 0) == (hs[end] < hs[k]) ? end : k);
        sift(sift, k, end);
        k = end + 1;
      }
      // The pass's result is the first of the smallest |misfit|s in this
      // order: a trial whose |misfit| lies certainly above the bound, which
      // a trial of the pass or the best before it does not exceed, is not
      // it and needs no comparison (a comparison of trials closer than
      // their bounds takes both exactly). The margin of 2^-40 covers the
      // rounding of the bound's sum.
      const double above = bound * (1.0 + 0x1p-40);
      for (std::size_t j = 0; j < keptCount; ++j) {
        BoundedTrial& t = trialAt(kept[j]);
        if (std::abs(t.trial.misfit) - t.error > above) continue;
        if (decide.smaller(t, best)) best = t;
      }
      if (pass > restUntil) {
        barrenPasses = enclosed >= kBarrenEnclosures && dropped == 0 ? barrenPasses + 1 : 0;
        if (barrenPasses >= 2) restUntil = pass + (1 << std::min(barrenPasses - 1, 20));
      }
    }
    if (pass == config.searchRounds || decide.converged(best)) break;
    center = best.trial.hs;
  }
  decide.makeExact(best);
  bestMisfit = std::abs(best.trial.misfit);
  return best.trial;
}

// How a fit evaluates its trials: passes decided from enclosures of runs of
// trials with bounded trials where they leave a decision open (the default
// where the estimate is available), every trial bounded with exact trials
// where the bounds leave a decision open, or every trial exactly. All give
// the same fit, bit for bit.
enum class TrialPath { ranged, bounded, exact };

}  // namespace vprf
