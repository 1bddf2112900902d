// The topside fit: starting shape from the empirical models, then a stepwise
// search over the topside scale height until the profile's content matches
// the measured TEC.
#include "model/topside_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "model/chapman_shapes.hpp"
#include "model/expansions.hpp"
#include "model/map_interpolation.hpp"
#include "model/profile_model.hpp"

namespace vprf {

namespace {

constexpr double kFoF2Low = 1.0, kFoF2High = 16.0;          // MHz
constexpr double kHmF2Low = 77.0, kHmF2High = 990.0;        // km
constexpr double kDefaultScaleHeight = 150.0;               // km, when the model clamped
constexpr double kRatioLow = 0.05, kRatioHigh = 0.5;        // Hs / tH
constexpr double kSmallestTrialHs = 4.0;                    // km, trials at or below are skipped
constexpr double kConverged = 0.01;                         // TEC units
constexpr double kContentToElectronsPerM2 = 1e9;            // km cm^-3 -> m^-2

constexpr std::array<std::int32_t, 12> kDaysBeforeMonthCommon{0,   31,  59,  90,  120, 151,
                                                              181, 212, 243, 273, 304, 334};

// Trapezoid weights of the height grid times two: H(2) - H(1) at the bottom,
// H(i+1) - H(i-1) inside, H(344) - H(343) at the top.
std::array<double, kHeightGridSize> trapezoidWeights() {
  const auto& h = heightGrid();
  std::array<double, kHeightGridSize> w{};
  w[0] = h[1] - h[0];
  for (int i = 1; i < kHeightGridSize - 1; ++i) w[i] = h[i + 1] - h[i - 1];
  w[kHeightGridSize - 1] = h[kHeightGridSize - 1] - h[kHeightGridSize - 2];
  return w;
}

// One evaluated trial of the search.
struct Trial {
  double hs = 0.0, tH = 0.0, nT = 0.0, hp = 0.0;
  double misfit = 0.0;  // modelled minus measured TEC, signed
};

}  // namespace

// Working storage of one fit: model scratch and the height offsets from the
// peak, all sized once so that no trial allocates.
struct FitScratch::Buffers {
  TensorScratch tensor;
  TermSweep plasma;
  // Per trial, the Chapman shapes of the F2 layer's heights, then the upper
  // layer's.
  std::array<double, 2 * kHeightGridSize> shape{};
};

FitScratch::FitScratch() : buffers_(std::make_unique<Buffers>()) {}
FitScratch::~FitScratch() = default;
FitScratch::FitScratch(FitScratch&&) noexcept = default;
FitScratch& FitScratch::operator=(FitScratch&&) noexcept = default;

ActivityIndices activityIndices(const IndexTable& table, std::int32_t year, std::int32_t month,
                                std::int32_t day, std::int32_t hour) {
  return {0.1 * table.value(year, month, day, 9), 0.1 * table.value(year, month, day, hour / 3 + 1)};
}

double universalTime(std::int32_t hour, std::int32_t minute, std::int32_t second) {
  const float ut = (static_cast<float>(hour) + static_cast<float>(minute) / 60.0f) +
                   static_cast<float>(second) / 3600.0f;
  return static_cast<double>(ut);
}

double localTime(double longitude, double ut) {
  double lt = longitude / 15.0 + ut;
  if (lt < 0.0) lt += 24.0;
  if (lt > 24.0) lt -= 24.0;
  return lt;
}

double seasonMonths(std::int32_t year, std::int32_t month, std::int32_t day, double ut) {
  const std::int64_t before = (month >= 1 && month <= 12) ? kDaysBeforeMonthCommon[month - 1] : 0;
  const std::int64_t d = day + before;
  if (year % 4 == 0 && month > 2) return (static_cast<double>(d) + ut / 24.0) / 366.0 * 12.0;
  return (static_cast<double>(d - 1) + ut / 24.0) / 365.0 * 12.0;
}

TopsideFit fitTopside(const FitInputs& in, const ModelTables& tables, const RunConfig& config,
                      FitScratch& scratch) {
  FitScratch::Buffers& work = scratch.buffers();
  TopsideFit fit;

  const ActivityIndices index = activityIndices(tables.indexTable, in.year, in.month, in.day, in.hour);

  double longitude = in.longitude;
  if (longitude > 180.0) longitude -= 360.0;

  std::int32_t status = 0;
  double foF2 = in.foF2;
  if (foF2 < kFoF2Low) {
    foF2 = kFoF2Low;
    status = 1;
  } else if (foF2 > kFoF2High) {
    foF2 = kFoF2High;
    status = 2;
  }
  double hmF2 = in.hmF2;
  if (hmF2 < kHmF2Low) {
    hmF2 = kHmF2Low;
    status += 10;
  } else if (hmF2 > kHmF2High) {
    hmF2 = kHmF2High;
    status += 20;
  }

  double magneticLatitude = in.magneticLatitude;
  if (magneticLatitude < -90.0 || magneticLatitude > 90.0) {
    magneticLatitude = interpolateLatitudeMap(tables.latitudeMap, longitude, in.latitude);
  }

  const double ut = universalTime(in.hour, in.minute, in.second);
  const double lt = localTime(longitude, ut);
  const double season = seasonMonths(in.year, in.month, in.day, ut);
  const std::array<double, 5> inputs{season, lt, magneticLatitude, index.daily, index.threeHourly};

  const ModelValue scale = evaluateTensorModel(tables.scaleHeightModel, inputs, work.tensor);
  double hs0 = scale.value;
  if (scale.clampCount > 0) {
    status += 1000 * scale.clampCount;
    hs0 = kDefaultScaleHeight;
  }
  const ModelValue transition = evaluateTensorModel(tables.transitionModel, inputs, work.tensor);
  double r = transition.value;
  if (r < kRatioLow) r = kRatioLow;
  if (r > kRatioHigh) r = kRatioHigh;
  if (transition.clampCount > 0) status += 2000 * transition.clampCount;

  // Everything below is fixed for the fit except the trial scale height.
  const TermModel& plasmaModel = tables.plasmaModel;
  work.plasma.prepare(plasmaModel, season, lt, magneticLatitude, 0.0, 0.0);
  const double cosLatitude = std::cos(magneticLatitude * kRadiansPerDegree);
  const double fallbackRatio = 9.0 * (cosLatitude * cosLatitude) + 4.0;
  const double nmF2 = 12400.0 * (foF2 * foF2);
  const double lowestTransition = config.transitionHeightRatio * hmF2;
  const double measured = in.tec;
  const auto& heights = heightGrid();
  static const std::array<double, kHeightGridSize> weights = trapezoidWeights();
  // Heights below the peak take the bottomside scale height (none when hmF2
  // is undefined, as the comparison h < hmF2 then fails everywhere).
  const std::size_t heightsBelowPeak = static_cast<std::size_t>(
      std::lower_bound(heights.begin(), heights.end(), hmF2) - heights.begin());

  auto evaluate = [&](double hs) {
    Trial t;
    t.hs = hs;
    t.tH = std::max(lowestTransition, hs / r);
    t.nT = nmF2 * chapmanShapeAt(t.tH - hmF2, 0.5 * hs);
    const ModelValue plasma = work.plasma.evaluate(plasmaModel, std::log(t.nT));
    const double ratio = plasma.clampCount != 0 ? fallbackRatio : plasma.value;
    t.hp = ratio * hs;
    const double halfTop = 0.5 * hs;
    const double halfBottom = 0.5 * (config.bottomsideRatio * hs);
    const double halfUpper = 0.5 * t.hp;
    // The Chapman shapes of both layers at all heights: the F2 layer's, with
    // the bottomside scale height below the peak, then the upper layer's.
    double* shape = work.shape.data();
    chapmanShapes(heights.data(), kHeightGridSize, hmF2, heightsBelowPeak, halfBottom, halfTop, shape);
    chapmanShapes(heights.data(), kHeightGridSize, t.tH, 0, halfUpper, halfUpper,
                  shape + kHeightGridSize);
    double content = 0.0;
    for (int i = 0; i < kHeightGridSize; ++i) {
      const double n = nmF2 * shape[i] + t.nT * shape[kHeightGridSize + i];
      content += weights[i] * n / 2.0;
    }
    t.misfit = content * kContentToElectronsPerM2 * config.tecUnitFactor - measured;
    return t;
  };

  Trial best = evaluate(config.bottomsideRatio * hs0);
  double bestMisfit = std::abs(best.misfit);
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
        const Trial t = evaluate(hs);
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

  fit.status = status;
  fit.magneticLatitude = magneticLatitude;
  fit.longitude = longitude;
  fit.foF2 = foF2;
  fit.hmF2 = hmF2;
  fit.hs = best.hs;
  fit.tH = best.tH;
  fit.nT = best.nT;
  fit.hp = best.hp;
  fit.misfit = bestMisfit;
  fit.ut = ut;
  return fit;
}

}  // namespace vprf
