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

// The fit's result from its start and the best trial.
TopsideFit finishFit(const FitStart& start, const TopsideTrial& best, double bestMisfit);

}  // namespace vprf
