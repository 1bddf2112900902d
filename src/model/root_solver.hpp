#pragma once
// The root solver of the topside fit: the Hs at which the misfit changes
// sign, bracketed by growing steps from the start and refined by Brent's
// method, for Solver::root.
#include <algorithm>
#include <cmath>

#include "model/topside_trial.hpp"

namespace vprf {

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

}  // namespace vprf
