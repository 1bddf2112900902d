// The topside fit: starting shape from the empirical models, then a stepwise
// search over the topside scale height, or the root solver, until the
// profile's content matches the measured TEC.
#include "model/topside_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "model/chapman_shapes.hpp"
#include "model/content_estimate.hpp"
#include "model/expansions.hpp"
#include "model/map_interpolation.hpp"
#include "model/profile_model.hpp"

namespace vprf {

namespace {

constexpr double kFoF2Low = 1.0, kFoF2High = 16.0;          // MHz
constexpr double kHmF2Low = 77.0, kHmF2High = 990.0;        // km
constexpr double kDefaultScaleHeight = 150.0;               // km, when the model clamped
constexpr double kRatioLow = 0.05, kRatioHigh = 0.5;        // Hs / tH

// Trials of the longest pass the configuration allows.
constexpr std::size_t kLargestPass = 2 * static_cast<std::size_t>(kSearchSettingMax) + 1;

constexpr std::array<std::int32_t, 12> kDaysBeforeMonthCommon{0,   31,  59,  90,  120, 151,
                                                              181, 212, 243, 273, 304, 334};

// Heights of the grid below the peak, which take the bottomside scale height
// (none when hmF2 is undefined, as the comparison h < hmF2 then fails
// everywhere).
std::size_t heightsBelow(double hmF2) {
  const auto& heights = heightGrid();
  return static_cast<std::size_t>(std::lower_bound(heights.begin(), heights.end(), hmF2) -
                                  heights.begin());
}

}  // namespace

// Working storage of one fit: model scratch and the height offsets from the
// peak, all sized once so that no trial allocates.
struct FitWorkspace::Storage {
  TensorScratch tensor;
  TermSweep plasma;
  // Per trial, the Chapman shapes of the F2 layer's heights, then the upper
  // layer's.
  std::array<double, 2 * kHeightGridSize> shape{};
  ContentLayout layout;
  TrialCounts counts;
  // The ranged search's pass, and per trial of it tH, NT and bounds of Hp.
  PassStorage pass{kLargestPass};
  std::array<std::vector<double>, 4> passShape{std::vector<double>(kLargestPass), std::vector<double>(kLargestPass),
                                               std::vector<double>(kLargestPass), std::vector<double>(kLargestPass)};
  std::vector<unsigned char> passFormed = std::vector<unsigned char>(kLargestPass);
};

namespace {

// TEC units of a content in km cm^-3.
double contentTec(double content, const FitConfig& config) {
  return content * kContentToElectronsPerM2 * config.tecUnitFactor;
}

// The modelled TEC (TEC units) of the trial's profile: its content by the
// trapezoid rule over the height grid, from the Chapman shapes of both
// layers at all heights (the F2 layer's, with the bottomside scale height
// below the peak, then the upper layer's) written into `shape`.
double trapezoidTec(double hmF2, std::size_t heightsBelowPeak, double nmF2, const TopsideTrial& t,
                    const FitConfig& config, std::array<double, 2 * kHeightGridSize>& shape) {
  const auto& heights = heightGrid();
  static const std::array<double, kHeightGridSize> weights = trapezoidWeights();
  const double halfTop = 0.5 * t.hs;
  const double halfBottom = 0.5 * (config.bottomsideRatio * t.hs);
  const double halfUpper = 0.5 * t.hp;
  chapmanShapes(heights.data(), kHeightGridSize, hmF2, heightsBelowPeak, halfBottom, halfTop, shape.data());
  chapmanShapes(heights.data(), kHeightGridSize, t.tH, 0, halfUpper, halfUpper,
                shape.data() + kHeightGridSize);
  double content = 0.0;
  for (int i = 0; i < kHeightGridSize; ++i) {
    const double n = nmF2 * shape[i] + t.nT * shape[kHeightGridSize + i];
    content += weights[i] * n / 2.0;
  }
  return contentTec(content, config);
}

// tH within the profile's heights, Hp not above its top.
bool insideProfile(double tH, double hp) {
  const auto& heights = heightGrid();
  return tH >= heights.front() && tH <= heights.back() && hp <= heights.back();
}

constexpr FitFlagName kFitFlagNames[] = {
    {kFoF2Limited, "foF2_limited", "foF2 set to a limit (fit 1-16 MHz, map 0.9-19 MHz)"},
    {kHmF2Limited, "hmF2_limited", "hmF2 set to a limit (fit 77-990 km, map 90-900 km)"},
    {kHsLimited, "Hs_limited", "map: Hs set to its limit (4-800 km)"},
    {kTHLimited, "tH_limited", "map: tH set to its limit (250-7500 km)"},
    {kHpLimited, "Hp_limited", "map: Hp set to its limit (90-9000 km)"},
    {kTecLimited, "TEC_limited", "TEC raised to 0.7 TECU (records) or set to a map limit (0.1-99 TECU)"},
    {kModelInputsLimited, "model_inputs_limited",
     "inputs of the scale-height or transition model outside their range"},
    {kRatioLimited, "ratio_limited", "modelled Hs/tH ratio set to its limit (0.05-0.5)"},
    {kPlasmaFallback, "plasma_fallback",
     "Hp from R = 9 cos^2(magnetic latitude) + 4: ln NT outside the plasmasphere model"},
    {kHsAtSolverLimit, "Hs_at_solver_limit", "root solver: Hs ended on its range's end (4 or 999 km)"},
    {kOutsideProfile, "outside_profile", "tH outside 85-20000 km or Hp above 20000 km"},
};

}  // namespace

std::span<const FitFlagName> fitFlagNames() { return kFitFlagNames; }

bool fitConverged(double misfit, double tH, double hp) {
  return std::abs(misfit) < kConverged && insideProfile(tH, hp);
}

double profileTec(const ProfileParameters& p, const FitConfig& config, FitWorkspace& scratch) {
  TopsideTrial t;
  t.hs = p.hs;
  t.tH = p.tH;
  t.nT = p.nT;
  t.hp = p.hp;
  return trapezoidTec(p.hmF2, heightsBelow(p.hmF2), p.nmF2(), t, config, scratch.storage().shape);
}

FitWorkspace::FitWorkspace() : storage_(std::make_unique<Storage>()) {}
FitWorkspace::~FitWorkspace() = default;
FitWorkspace::FitWorkspace(FitWorkspace&&) noexcept = default;
FitWorkspace& FitWorkspace::operator=(FitWorkspace&&) noexcept = default;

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

std::array<double, kHeightGridSize> trapezoidWeights() {
  const auto& h = heightGrid();
  std::array<double, kHeightGridSize> w{};
  w[0] = h[1] - h[0];
  for (int i = 1; i < kHeightGridSize - 1; ++i) w[i] = h[i + 1] - h[i - 1];
  w[kHeightGridSize - 1] = h[kHeightGridSize - 1] - h[kHeightGridSize - 2];
  return w;
}

FitStart startFit(const StationRecord& in, const ModelTables& tables, TensorScratch& scratch) {
  FitStart start;
  start.tec = in.tec;
  const ActivityIndices index = activityIndices(tables.indexTable, in.year, in.month, in.day, in.hour);

  start.longitude = in.longitude;
  if (start.longitude > 180.0) start.longitude -= 360.0;

  std::int32_t& status = start.status;
  start.foF2 = in.foF2;
  if (start.foF2 < kFoF2Low) {
    start.foF2 = kFoF2Low;
    status = 1;
  } else if (start.foF2 > kFoF2High) {
    start.foF2 = kFoF2High;
    status = 2;
  }
  start.hmF2 = in.hmF2;
  if (start.hmF2 < kHmF2Low) {
    start.hmF2 = kHmF2Low;
    status += 10;
  } else if (start.hmF2 > kHmF2High) {
    start.hmF2 = kHmF2High;
    status += 20;
  }

  start.magneticLatitude = in.magneticLatitude;
  if (start.magneticLatitude < -90.0 || start.magneticLatitude > 90.0) {
    start.magneticLatitude = interpolateLatitudeMap(tables.latitudeMap, start.longitude, in.latitude);
  }

  // A station record has no seconds.
  start.ut = universalTime(in.hour, in.minute, 0);
  start.lt = localTime(start.longitude, start.ut);
  start.season = seasonMonths(in.year, in.month, in.day, start.ut);
  const std::array<double, 5> inputs{start.season, start.lt, start.magneticLatitude, index.daily,
                                     index.threeHourly};

  const ModelValue scale = evaluateTensorModel(tables.scaleHeightModel, inputs, scratch);
  start.hs0 = scale.value;
  if (scale.clampCount > 0) {
    status += 1000 * scale.clampCount;
    start.hs0 = kDefaultScaleHeight;
  }
  const ModelValue transition = evaluateTensorModel(tables.transitionModel, inputs, scratch);
  start.ratio = transition.value;
  if (start.ratio < kRatioLow) start.ratio = kRatioLow;
  if (start.ratio > kRatioHigh) start.ratio = kRatioHigh;
  if (transition.clampCount > 0) status += 2000 * transition.clampCount;
  return start;
}

FitResult finishFit(const FitStart& start, const TopsideTrial& best, double bestMisfit) {
  FitResult fit;
  fit.status = start.status;
  fit.magneticLatitude = start.magneticLatitude;
  fit.longitude = start.longitude;
  fit.foF2 = start.foF2;
  fit.hmF2 = start.hmF2;
  fit.hs = best.hs;
  fit.tH = best.tH;
  fit.nT = best.nT;
  fit.hp = best.hp;
  fit.tec = start.tec;
  fit.misfit = bestMisfit;
  fit.tecModel = best.tec;
  fit.ut = start.ut;
  if (start.status % 10 != 0) fit.flags |= kFoF2Limited;
  if (start.status / 10 % 10 != 0) fit.flags |= kHmF2Limited;
  if (start.status >= 1000) fit.flags |= kModelInputsLimited;
  if (start.ratio <= kRatioLow || start.ratio >= kRatioHigh) fit.flags |= kRatioLimited;
  fit.converged = fitConverged(bestMisfit, best.tH, best.hp);
  if (!insideProfile(best.tH, best.hp)) fit.flags |= kOutsideProfile;
  return fit;
}

TrialCounts& trialCounts(FitWorkspace& scratch) { return scratch.storage().counts; }

namespace {

// Enclosures of the exact misfits of runs of a pass's trials (see
// docs/fast-trials.md, "Runs of trials"). The exact content is, within the
// exact trial's own rounding, a sum of Chapman shapes exp(0.5 (1 - z -
// exp(-z))), z = offset / half width, with offsets from the grid heights to
// the peaks: each shape grows with its half width, and the upper layer's
// shape at a height lies between those of its peak at the ends of the run's
// span of tH. Over a run of trials the content so lies between two sums of
// shapes at the run's smallest and largest half widths and NT, which two
// content estimates bound from below and above; the conversion to a misfit
// rounds monotonically.
template <class ShapeOf, class TecOf>
class PassEnclosures {
 public:
  PassEnclosures(ShapeOf& shapeOf, TecOf& tecOf, ContentLayout& layout, std::array<std::vector<double>, 4>& shape,
                 std::vector<unsigned char>& formed, PassStorage& pass, TrialCounts& counts, double bottomsideRatio, double contentToTec,
                 double measured, double nmF2)
      : shapeOf_(shapeOf),
        tecOf_(tecOf),
        layout_(layout),
        tH_(shape[0].data()),
        nT_(shape[1].data()),
        hpLow_(shape[2].data()),
        hpHigh_(shape[3].data()),
        formed_(formed.data()),
        hs_(pass.hs.data()),
        counts_(counts),
        bottomsideRatio_(bottomsideRatio),
        measured_(measured),
        nmF2_(nmF2),
        usable_(bottomsideRatio > 0.0 && contentToTec > 0.0 && std::isfinite(contentToTec)) {}

  // A new pass: tH, NT and the bounds of Hp of its trials are formed when
  // first needed.
  void prepare(std::size_t n) { std::fill(formed_, formed_ + n, 0); }
  bool below(std::size_t k0, std::size_t k1, double& low) { return enclose(k0, k1, false, low); }
  bool above(std::size_t k0, std::size_t k1, double& high) { return enclose(k0, k1, true, high); }

 private:
  // The misfit at the smallest (upper: largest) half widths and NT of the
  // trials k0..k1 with their span of tH, widened by the estimate's bound and
  // by the exact trial's own rounding.
  bool enclose(std::size_t k0, std::size_t k1, bool upper, double& misfit) {
    if (!usable_) return false;
    for (std::size_t k = k0; k <= k1; ++k) form(k);
    double tLow = tH_[k0], tHigh = tH_[k0];
    double hs = hs_[k0], nT = nT_[k0], hp = upper ? hpHigh_[k0] : hpLow_[k0], nTHigh = nT_[k0];
    for (std::size_t k = k0 + 1; k <= k1; ++k) {
      tLow = std::min(tLow, tH_[k]);
      tHigh = std::max(tHigh, tH_[k]);
      hs = upper ? std::max(hs, hs_[k]) : std::min(hs, hs_[k]);
      nT = upper ? std::max(nT, nT_[k]) : std::min(nT, nT_[k]);
      hp = upper ? std::max(hp, hpHigh_[k]) : std::min(hp, hpLow_[k]);
      nTHigh = std::max(nTHigh, nT_[k]);
    }
    ++counts_.enclosures;
    ContentEstimate e;
    if (!estimateContentBound(layout_, 0.5 * (bottomsideRatio_ * hs), 0.5 * hs, tLow, tHigh, 0.5 * hp, nT, upper,
                              e)) {
      return false;
    }
    // The exact trial's own distance from the sum of shapes: 2^-43 of the
    // content and 2^-46 of the total half weight times the peak densities.
    const double own = 0x1p-46 * halfWeightTotal() * (nmF2_ + nTHigh);
    const double content = upper ? (e.content + 1.001 * e.error) * (1.0 + 0x1p-40) + own
                                 : (e.content - 1.001 * e.error) * (1.0 - 0x1p-40) - own;
    if (!std::isfinite(content)) return false;
    misfit = tecOf_(std::max(content, 0.0)) - measured_;
    return true;
  }
  // tH, NT and the bounds of Hp of trial k (Hs above the smallest).
  void form(std::size_t k) {
    if (formed_[k]) return;
    formed_[k] = 1;
    double hpError = 0.0;
    const TopsideTrial t = shapeOf_(hs_[k], hpError);
    tH_[k] = t.tH;
    nT_[k] = t.nT;
    // The estimated Hp lies within hpError of the exact one; widened by
    // 2^-50 for the roundings of the two ends.
    const double widened = hpError + 0x1p-50 * std::abs(t.hp);
    hpLow_[k] = t.hp - widened;
    hpHigh_[k] = t.hp + widened;
  }
  static double halfWeightTotal() {
    static const double total = [] {
      double sum = 0.0;
      for (const double w : trapezoidWeights()) sum += 0.5 * w;
      return sum;
    }();
    return total;
  }

  ShapeOf& shapeOf_;
  TecOf& tecOf_;
  ContentLayout& layout_;
  double *tH_, *nT_, *hpLow_, *hpHigh_;
  unsigned char* formed_;
  const double* hs_;
  TrialCounts& counts_;
  double bottomsideRatio_, measured_, nmF2_;
  bool usable_;
};

}  // namespace

FitResult fitTopsideWith(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                          FitWorkspace& scratch, TrialPath path) {
  FitWorkspace::Storage& work = scratch.storage();
  const FitStart start = startFit(in, tables, work.tensor);
  const double hmF2 = start.hmF2;

  // Everything below is fixed for the fit except the trial scale height.
  const TermModel& plasmaModel = tables.plasmaModel;
  work.plasma.prepare(plasmaModel, start.season, start.lt, start.magneticLatitude, 0.0, 0.0);
  const double cosLatitude = std::cos(start.magneticLatitude * kRadiansPerDegree);
  const double fallbackRatio = 9.0 * (cosLatitude * cosLatitude) + 4.0;
  const double nmF2 = 12400.0 * (start.foF2 * start.foF2);
  const double lowestTransition = config.transitionHeightRatio * hmF2;
  const double measured = in.tec;
  const double contentToTec = kContentToElectronsPerM2 * config.tecUnitFactor;
  const std::size_t heightsBelowPeak = heightsBelow(hmF2);
  TrialCounts& counts = work.counts;

  // Hs, tH and NT of a trial, then Hp from the plasmasphere ratio; none of
  // them depends on the trial's content.
  auto transitionOf = [&](double hs) {
    TopsideTrial t;
    t.hs = hs;
    t.tH = std::max(lowestTransition, hs / start.ratio);
    t.nT = nmF2 * chapmanShapeAt(t.tH - hmF2, 0.5 * hs);
    return t;
  };
  auto withExactHp = [&](TopsideTrial t) {
    const ModelValue plasma = work.plasma.evaluate(plasmaModel, std::log(t.nT));
    const double ratio = plasma.clampCount != 0 ? fallbackRatio : plasma.value;
    t.hp = ratio * t.hs;
    return t;
  };
  // TEC units of a content, as the exact trial converts it.
  auto tecOf = [&](double content) { return contentTec(content, config); };
  // The trial's modelled TEC.
  auto exactTec = [&](const TopsideTrial& t) {
    ++counts.exact;
    return trapezoidTec(hmF2, heightsBelowPeak, nmF2, t, config, work.shape);
  };
  auto exact = [&](double hs) {
    TopsideTrial t = withExactHp(transitionOf(hs));
    t.tec = exactTec(t);
    t.misfit = t.tec - measured;
    return t;
  };

  double bestMisfit = 0.0;
  const double startHs = config.bottomsideRatio * start.hs0;
  TopsideTrial best;
  if (config.solver == Solver::root) {
    best = solveScaleHeight(startHs, [&](double hs) {
      ++counts.trials;
      return exact(hs);
    });
    bestMisfit = std::abs(best.misfit);
  } else if (path == TrialPath::exact) {
    best = searchScaleHeight(startHs, config, [&](double hs) {
      ++counts.trials;
      return exact(hs);
    }, bestMisfit);
  } else {
    prepareContentLayout(work.layout, hmF2, heightsBelowPeak, nmF2);
    // Hp from the estimated plasmasphere ratio when its error, relative to
    // Hp, stays within 2^-31 (the content bound's constants leave room for
    // that much error in the upper layer's scale height); otherwise exact.
    // hpError receives the bound on |Hp - exact Hp| (0 when exact).
    auto boundedShapeOf = [&](double hs, double& hpError) {
      TopsideTrial t = transitionOf(hs);
      BoundedModelValue plasma;
      if (work.plasma.estimate(plasmaModel, std::log(t.nT), plasma)) {
        const bool clamped = plasma.clampCount != 0;
        t.hp = (clamped ? fallbackRatio : plasma.value) * hs;
        hpError = clamped ? 0.0 : std::abs(hs) * plasma.error * 1.01 + 0x1p-50 * std::abs(t.hp);
        if (hpError <= 0x1p-31 * std::abs(t.hp)) return t;
      }
      hpError = 0.0;
      return withExactHp(t);
    };
    auto estimatedShapeOf = [&](double hs) {
      double hpError = 0.0;
      return boundedShapeOf(hs, hpError);
    };
    // The misfit from the content estimate, its bound carried through the
    // conversion to TEC units: the content bound scaled, plus the roundings
    // of both paths' products and difference (at most six units of 2^-53 of
    // the modelled TEC and two of the measured one; 2^-50 covers both).
    auto estimate = [&](double hs) {
      ++counts.trials;
      BoundedTrial b{estimatedShapeOf(hs), 0.0, false};
      ContentEstimate content;
      if (!estimateContent(work.layout, 0.5 * (config.bottomsideRatio * hs), 0.5 * hs, b.trial.tH,
                           0.5 * b.trial.hp, b.trial.nT, content)) {
        b.trial = exact(hs);
        b.exact = true;
        return b;
      }
      const double modelled = content.content * kContentToElectronsPerM2 * config.tecUnitFactor;
      b.trial.tec = modelled;
      b.trial.misfit = modelled - measured;
      b.error = 1.0001 * (std::abs(contentToTec) * content.error) +
                0x1p-50 * (std::abs(modelled) + std::abs(measured));
      return b;
    };
    if (path == TrialPath::ranged) {
      PassEnclosures enclosures(boundedShapeOf, tecOf, work.layout, work.passShape, work.passFormed, work.pass, counts,
                                config.bottomsideRatio, contentToTec, measured, nmF2);
      best = searchScaleHeightRanged(startHs, config, estimate, exact, enclosures, work.pass, bestMisfit);
    } else {
      best = searchScaleHeightBounded(startHs, config, estimate, exact, bestMisfit);
    }
  }
  FitResult fit = finishFit(start, best, bestMisfit);
  fit.indicesMissing = !tables.indexTable.holds(in.year, in.month, in.day);
  // Whether the best trial's Hp came from the fallback ratio, and where the
  // root solver ended: diagnostics only, after the fit.
  if (work.plasma.evaluate(plasmaModel, std::log(best.nT)).clampCount != 0) fit.flags |= kPlasmaFallback;
  if (config.solver == Solver::root &&
      (best.hs >= kLargestRootHs || best.hs <= std::nextafter(kSmallestTrialHs, kLargestRootHs))) {
    fit.flags |= kHsAtSolverLimit;
  }
  return fit;
}

FitResult fitTopside(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                      FitWorkspace& scratch) {
  return fitTopsideWith(in, tables, config, scratch,
                        contentEstimateActive() ? TrialPath::ranged : TrialPath::exact);
}

}  // namespace vprf
