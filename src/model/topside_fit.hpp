#pragma once
// The steps of the topside fit: a record's date, time and place turned into
// model inputs, the Chapman layer written in terms of the height offset, the
// start of the fit, the search over Hs, the root solver and the result. fitTopside itself is
// declared in profile_model.hpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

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
inline constexpr double kContentToElectronsPerM2 = 1e9;  // km cm^-3 -> m^-2

// What the search starts from: the inputs after their limits and lookups,
// the model inputs, the modelled Hs0 (150 km when clamped) and Hs/tH limited
// to 0.05-0.5, and the status digits so far.
struct FitStart {
  std::int32_t status = 0;
  double longitude = 0.0, magneticLatitude = 0.0, foF2 = 0.0, hmF2 = 0.0;
  double ut = 0.0, lt = 0.0, season = 0.0;
  double hs0 = 0.0, ratio = 0.0;
  double tec = 0.0;  // TEC units, measured
};
FitStart startFit(const StationRecord& in, const ModelTables& tables, TensorScratch& scratch);

// One evaluated trial of the search or the root solver.
struct TopsideTrial {
  double hs = 0.0, tH = 0.0, nT = 0.0, hp = 0.0;
  double tec = 0.0;     // modelled TEC
  double misfit = 0.0;  // modelled minus measured TEC, signed
};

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

// The root solver's range of Hs (km): above the search's smallest trial Hs,
// and up to 999 km, far beyond any topside scale height observed (a few
// hundred km) and the largest the record line and the station table can
// hold (five columns, one decimal).
inline constexpr double kLargestRootHs = 999.0;
// Bracketing steps multiply or divide Hs by this factor.
inline constexpr double kBracketFactor = 1.25;
// The refinement ends at |misfit| <= kRootMisfit (TEC units) or once the
// bracket is narrower than kRootWidth (km) at Hs of a few km (2 eps |Hs| +
// kRootWidth / 2 each side, as Brent's method tests it), and after at most
// kRefinementsMax trials, which only a misfit that is not a number reaches.
inline constexpr double kRootMisfit = 1e-4;
inline constexpr double kRootWidth = 1e-9;
inline constexpr int kRefinementsMax = 200;

// The Hs at which the misfit L(Hs) changes sign, from startHs:
//  1. The start is moved into the range (kSmallestTrialHs, kLargestRootHs]
//     (a start that is not a number to its lower end) and evaluated.
//  2. Bracket: one step up (x kBracketFactor); if |L| falls there, the walk
//     continues upward, else it goes downward first (/ kBracketFactor). A
//     walk takes steps until L changes sign between two consecutive trials
//     or it has evaluated the limit (a step beyond it is moved onto it); a
//     walk that reaches its limit without a sign change is followed by the
//     walk the other way. So of several sign changes the one nearest the
//     start in the downhill direction is taken.
//  3. Refine inside the bracket by Brent's method (inverse quadratic
//     interpolation, secant steps and bisection) until |L| <= kRootMisfit,
//     the bracket is narrower than kRootWidth or kRefinementsMax trials.
// Returns the evaluated trial with the smallest |L| (the first of equal
// ones); without a sign change within the range it lies where |L| was
// smallest, typically on a limit. Every step is plain double arithmetic on
// the trials' Hs and L, so the result depends on nothing but `evaluate`,
// which gives a TopsideTrial for an Hs.
template <class Evaluate>
TopsideTrial solveScaleHeight(double startHs, Evaluate&& evaluate) {
  const double lowest = std::nextafter(kSmallestTrialHs, kLargestRootHs);
  const double start = startHs > kLargestRootHs ? kLargestRootHs : (startHs >= lowest ? startHs : lowest);
  TopsideTrial best = evaluate(start);
  // Evaluates a trial, keeps it when |L| is smaller than the best's; true
  // when the misfit is settled (or not a number, which no trial improves).
  auto settledAt = [&](double hs, TopsideTrial& trial) {
    trial = evaluate(hs);
    if (std::abs(trial.misfit) < std::abs(best.misfit)) best = trial;
    return !(std::abs(trial.misfit) > kRootMisfit);
  };
  auto opposite = [](double a, double b) { return (a < 0.0 && b > 0.0) || (a > 0.0 && b < 0.0); };
  if (!(std::abs(best.misfit) > kRootMisfit)) return best;

  // The bracket: two consecutive trials of a walk with misfits of opposite signs.
  const TopsideTrial first = best;
  TopsideTrial near, far;
  auto walk = [&](TopsideTrial from, bool upward, bool& settled) {
    for (;;) {
      const double limit = upward ? kLargestRootHs : lowest;
      if (from.hs == limit) return false;
      const double next = upward ? std::min(from.hs * kBracketFactor, limit)
                                 : std::max(from.hs / kBracketFactor, limit);
      TopsideTrial trial;
      settled = settledAt(next, trial);
      if (settled) return false;
      if (opposite(from.misfit, trial.misfit)) {
        near = from;
        far = trial;
        return true;
      }
      from = trial;
    }
  };
  bool settled = false;
  bool bracketed = false;
  if (start < kLargestRootHs) {
    TopsideTrial up;
    settled = settledAt(std::min(start * kBracketFactor, kLargestRootHs), up);
    if (settled) return best;
    if (opposite(first.misfit, up.misfit)) {
      near = first;
      far = up;
      bracketed = true;
    } else if (std::abs(up.misfit) < std::abs(first.misfit)) {
      bracketed = walk(up, true, settled) || (!settled && walk(first, false, settled));
    } else {
      bracketed = walk(first, false, settled) || (!settled && walk(up, true, settled));
    }
  } else {
    bracketed = walk(first, false, settled);
  }
  if (settled || !bracketed) return best;

  // Brent's method on [near, far]: b is the latest estimate, c the other end
  // of the bracket, a the previous b.
  constexpr double kEpsilon = 0x1p-52;
  double a = near.hs, fa = near.misfit, b = far.hs, fb = far.misfit;
  double c = b, fc = fb, d = 0.0, e = 0.0;
  for (int k = 0; k < kRefinementsMax; ++k) {
    if (!opposite(fb, fc)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::abs(fc) < std::abs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tolerance = 2.0 * kEpsilon * std::abs(b) + 0.5 * kRootWidth;
    const double half = 0.5 * (c - b);
    if (std::abs(half) <= tolerance) break;
    if (std::abs(e) >= tolerance && std::abs(fa) > std::abs(fb)) {
      const double s = fb / fa;
      double p = 0.0, q = 0.0;
      if (a == c) {  // secant step
        p = 2.0 * half * s;
        q = 1.0 - s;
      } else {  // inverse quadratic interpolation
        const double qa = fa / fc, r = fb / fc;
        p = s * (2.0 * half * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) {
        q = -q;
      } else {
        p = -p;
      }
      if (2.0 * p < std::min(3.0 * half * q - std::abs(tolerance * q), std::abs(e * q))) {
        e = d;
        d = p / q;
      } else {  // the interpolation would leave the bracket or converge slowly
        d = half;
        e = d;
      }
    } else {
      d = half;
      e = d;
    }
    a = b;
    fa = fb;
    b += std::abs(d) > tolerance ? d : (half > 0.0 ? tolerance : -tolerance);
    TopsideTrial trial;
    if (settledAt(b, trial)) break;
    fb = trial.misfit;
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
  BoundedTrial evaluate(double hs) {
    BoundedTrial b = estimate(hs);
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
// `enclosures` gives the enclosures of a pass's trials, whose Hs the search
// has put in storage.hs in the pass's order:
//   prepare(n): called once the n trial Hs of a pass are in place (what
//     a trial needs is then formed when a run first holds it);
//   below(k0, k1, low) / above(k0, k1, high): a value at most (at least)
//     every exact misfit of the trials k0..k1 (each Hs above
//     kSmallestTrialHs), or false where none can be given.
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
      trial[k] = hs[k] == best.trial.hs ? best : decide.evaluate(hs[k]);
      evaluated[k] = 1;
    }
    return trial[k];
  };
  // +1 with `low` (-1 with `high`) when every misfit of trials k0..k1 is
  // certainly positive (negative) and at least `low` (at most `high`); 0
  // otherwise. The sign found last is tried first.
  int likelySign = 1;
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
  // The sign of a remembered misfit where it is certain, else 0.
  auto certainSign = [](const BoundedTrial& r) {
    const double m = r.trial.misfit;
    if (!(std::abs(m) > r.error)) return 0;
    return m > 0.0 ? 1 : -1;
  };

  for (std::int32_t pass = 1; pass <= config.searchRounds; ++pass) {
    const double divisor = pass / 2 + 1;
    const std::int64_t top = config.searchStepsMax;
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
      // it belongs to (n: the best trial before the pass).
      double bound = std::abs(best.trial.misfit) + best.error;
      std::size_t boundTrial = n;
      auto boundBy = [&](std::size_t k) {
        const BoundedTrial& t = trialAt(k);
        const double b = std::abs(t.trial.misfit) + t.error;
        if (b < bound) {
          bound = b;
          boundTrial = k;
        }
      };
      std::size_t keptCount = 0;
      auto sift = [&](auto& self, std::size_t k0, std::size_t k1) -> void {
        if (k1 - k0 < kSmallestRun) {  // cheaper one by one
          for (std::size_t k = k0; k <= k1; ++k) {
            boundBy(k);
            kept[keptCount++] = static_cast<std::uint32_t>(k);
          }
          return;
        }
        // A part holding the trial of the bound cannot lie above it.
        if (boundTrial < k0 || boundTrial > k1) {
          double low = 0.0, high = 0.0;
          const int sign = runSign(k0, k1, low, high);
          // |misfit| of every trial here is at least `least`; a computed
          // least > computed bound means the real bound is exceeded too.
          const double least = sign > 0 ? low : -high;
          if (sign != 0 && least > bound) return;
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
      for (std::size_t j = 0; j < keptCount; ++j) {
        BoundedTrial& t = trialAt(kept[j]);
        if (decide.smaller(t, best)) best = t;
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

// fitTopside with the trial path of the search chosen by the caller (the
// root solver evaluates every trial exactly on either path).
FitResult fitTopsideWith(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                          FitWorkspace& scratch, TrialPath path);

// Trials the fits on a scratch have evaluated (the bounded search does not
// evaluate again a trial at the best trial's own Hs) and how many exact
// content evaluations they took, each fit's exact best trial included; for
// measuring the bounded path.
struct TrialCounts {
  std::uint64_t trials = 0, exact = 0;
  std::uint64_t enclosures = 0;  // content estimates enclosing a run of trials
};
TrialCounts& trialCounts(FitWorkspace& scratch);

// The modelled TEC (TEC units) of a profile as the fit integrates it: the
// trapezoid rule over the 344 heights, scaled by tecUnitFactor. For the
// parameters of a fit it is the fit's tecModel, bit for bit.
double profileTec(const ProfileParameters& p, const FitConfig& config, FitWorkspace& scratch);

// The fit's result from its start and the best trial, with the flags of the
// start's limits and convergence by fitConverged.
FitResult finishFit(const FitStart& start, const TopsideTrial& best, double bestMisfit);

}  // namespace vprf
