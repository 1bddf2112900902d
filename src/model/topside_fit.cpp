// The topside fit: starting shape from the empirical models, then a stepwise
// search over the topside scale height, or the root solver, until the
// profile's content matches the measured TEC.
#include "model/topside_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "model/chapman_shapes.hpp"
#include "model/content_estimate.hpp"
#include "model/expansions.hpp"
#include "model/root_solver.hpp"

namespace vprf {

namespace {

// Trials of the longest pass the configuration allows.
constexpr std::size_t kLargestPass = 2 * static_cast<std::size_t>(kSearchSettingMax) + 1;

// Heights of the grid below the peak, which take the bottomside scale height
// (none when hmF2 is undefined, as the comparison h < hmF2 then fails
// everywhere).
std::size_t heightsBelow(double hmF2) { return gridIndexAtOrAbove(hmF2); }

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
  // The ranged search's pass, and per trial of it tH, NT, the bounds of Hp
  // and the estimated Hp.
  PassStorage pass{kLargestPass};
  std::array<std::vector<double>, 5> passShape{std::vector<double>(kLargestPass), std::vector<double>(kLargestPass),
                                               std::vector<double>(kLargestPass), std::vector<double>(kLargestPass),
                                               std::vector<double>(kLargestPass)};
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

// The trials of one fit: what stays fixed over the fit (everything but the
// trial scale height) and the ways a trial Hs is evaluated, exactly or
// bounded by the content estimate.
class FitTrials {
 public:
  FitTrials(const FitStart& start, const TermModel& plasmaModel, const FitConfig& config,
            FitWorkspace::Storage& work)
      : work_(work),
        plasmaModel_(plasmaModel),
        config_(config),
        ratio_(start.ratio),
        hmF2_(start.hmF2),
        fallbackRatio_(fallbackRatioAt(start.magneticLatitude)),
        nmF2_(12400.0 * (start.foF2 * start.foF2)),
        lowestTransition_(config.transitionHeightRatio * start.hmF2),
        measured_(start.tec),
        contentToTec_(kContentToElectronsPerM2 * config.tecUnitFactor),
        heightsBelowPeak_(heightsBelow(start.hmF2)) {
    work.plasma.prepare(plasmaModel, start.season, start.lt, start.magneticLatitude, 0.0, 0.0);
  }

  double hmF2() const { return hmF2_; }
  double nmF2() const { return nmF2_; }
  double measured() const { return measured_; }
  double contentToTec() const { return contentToTec_; }

  // Hs, tH and NT of a trial; none of them depends on the trial's content.
  TopsideTrial transitionOf(double hs) const {
    TopsideTrial t;
    t.hs = hs;
    t.tH = std::max(lowestTransition_, hs / ratio_);
    t.nT = nmF2_ * chapmanShapeAt(t.tH - hmF2_, 0.5 * hs);
    return t;
  }

  // The trial's Hp from the plasmasphere ratio (the fallback ratio where
  // the model clamps).
  TopsideTrial withExactHp(TopsideTrial t) {
    const ModelValue plasma = work_.plasma.evaluate(plasmaModel_, std::log(t.nT));
    const double ratio = plasma.clampCount != 0 ? fallbackRatio_ : plasma.value;
    t.hp = ratio * t.hs;
    return t;
  }

  // The exact trial at hs, its modelled TEC by the trapezoid rule.
  TopsideTrial exact(double hs) {
    TopsideTrial t = withExactHp(transitionOf(hs));
    ++work_.counts.exact;
    t.tec = trapezoidTec(hmF2_, heightsBelowPeak_, nmF2_, t, config_, work_.shape);
    t.misfit = t.tec - measured_;
    return t;
  }
  // An exact trial counted as a trial of its own.
  TopsideTrial countedExact(double hs) {
    ++work_.counts.trials;
    return exact(hs);
  }

  // Before the first bounded trial: the layout of the content estimate.
  void prepareEstimates() { prepareContentLayout(work_.layout, hmF2_, heightsBelowPeak_, nmF2_); }

  // Hp from the estimated plasmasphere ratio when its error, relative to
  // Hp, stays within 2^-31 (the content bound's constants leave room for
  // that much error in the upper layer's scale height); otherwise exact.
  // hpError receives the bound on |Hp - exact Hp| (0 when exact).
  TopsideTrial boundedShapeOf(double hs, double& hpError) {
    TopsideTrial t = transitionOf(hs);
    BoundedModelValue plasma;
    if (work_.plasma.estimate(plasmaModel_, std::log(t.nT), plasma)) {
      const bool clamped = plasma.clampCount != 0;
      t.hp = (clamped ? fallbackRatio_ : plasma.value) * hs;
      hpError = clamped ? 0.0 : std::abs(hs) * plasma.error * 1.01 + 0x1p-50 * std::abs(t.hp);
      if (hpError <= 0x1p-31 * std::abs(t.hp)) return t;
    }
    hpError = 0.0;
    return withExactHp(t);
  }

  // The misfit from the content estimate, its bound carried through the
  // conversion to TEC units: the content bound scaled, plus the roundings
  // of both paths' products and difference (at most six units of 2^-53 of
  // the modelled TEC and two of the measured one; 2^-50 covers both).
  BoundedTrial estimate(double hs) {
    double hpError = 0.0;
    return estimateShaped(boundedShapeOf(hs, hpError));
  }
  // The same for a trial whose Hs, tH, NT and Hp boundedShapeOf gave.
  BoundedTrial estimateShaped(const TopsideTrial& shape) {
    ++work_.counts.trials;
    const double hs = shape.hs;
    BoundedTrial b{shape, 0.0, false};
    ContentEstimate content;
    if (!estimateContent(work_.layout, 0.5 * (config_.bottomsideRatio * hs), 0.5 * hs, b.trial.tH,
                         0.5 * b.trial.hp, b.trial.nT, content)) {
      b.trial = exact(hs);
      b.exact = true;
      return b;
    }
    const double modelled = content.content * kContentToElectronsPerM2 * config_.tecUnitFactor;
    b.trial.tec = modelled;
    b.trial.misfit = modelled - measured_;
    b.error = 1.0001 * (std::abs(contentToTec_) * content.error) +
              0x1p-50 * (std::abs(modelled) + std::abs(measured_));
    return b;
  }

  // TEC units of a content, as the exact trial converts it.
  double tecOf(double content) const { return contentTec(content, config_); }

  // Whether the trial's Hp came from the fallback ratio.
  bool plasmaFallback(const TopsideTrial& t) {
    return work_.plasma.evaluate(plasmaModel_, std::log(t.nT)).clampCount != 0;
  }

 private:
  static double fallbackRatioAt(double magneticLatitude) {
    const double cosLatitude = std::cos(magneticLatitude * kRadiansPerDegree);
    return 9.0 * (cosLatitude * cosLatitude) + 4.0;
  }

  FitWorkspace::Storage& work_;
  const TermModel& plasmaModel_;
  const FitConfig& config_;
  double ratio_, hmF2_, fallbackRatio_, nmF2_, lowestTransition_, measured_, contentToTec_;
  std::size_t heightsBelowPeak_;
};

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
class PassEnclosures {
 public:
  PassEnclosures(FitTrials& trials, FitWorkspace::Storage& work, double bottomsideRatio)
      : trials_(trials),
        layout_(work.layout),
        tH_(work.passShape[0].data()),
        nT_(work.passShape[1].data()),
        hpLow_(work.passShape[2].data()),
        hpHigh_(work.passShape[3].data()),
        hp_(work.passShape[4].data()),
        formed_(work.passFormed.data()),
        hs_(work.pass.hs.data()),
        counts_(work.counts),
        bottomsideRatio_(bottomsideRatio),
        measured_(trials.measured()),
        nmF2_(trials.nmF2()),
        usable_(bottomsideRatio > 0.0 && trials.contentToTec() > 0.0 && std::isfinite(trials.contentToTec())) {}

  // A new pass: tH, NT and Hp (with its bounds) of its trials are formed when
  // first needed.
  void prepare(std::size_t n) { std::fill(formed_, formed_ + n, 0); }
  bool below(std::size_t k0, std::size_t k1, double& low) { return enclose(k0, k1, false, low); }
  bool above(std::size_t k0, std::size_t k1, double& high) { return enclose(k0, k1, true, high); }
  // The bounded trial k from its tH, NT and Hp formed for the enclosures.
  BoundedTrial estimate(std::size_t k) {
    form(k);
    TopsideTrial shape;
    shape.hs = hs_[k];
    shape.tH = tH_[k];
    shape.nT = nT_[k];
    shape.hp = hp_[k];
    return trials_.estimateShaped(shape);
  }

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
    misfit = trials_.tecOf(std::max(content, 0.0)) - measured_;
    return true;
  }
  // tH, NT and Hp (with its bounds) of trial k (Hs above the smallest).
  void form(std::size_t k) {
    if (formed_[k]) return;
    formed_[k] = 1;
    double hpError = 0.0;
    const TopsideTrial t = trials_.boundedShapeOf(hs_[k], hpError);
    tH_[k] = t.tH;
    nT_[k] = t.nT;
    hp_[k] = t.hp;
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

  FitTrials& trials_;
  ContentLayout& layout_;
  double *tH_, *nT_, *hpLow_, *hpHigh_, *hp_;
  unsigned char* formed_;
  const double* hs_;
  TrialCounts& counts_;
  double bottomsideRatio_, measured_, nmF2_;
  bool usable_;
};

// The best trial of the search on the bounded or the ranged path; bestMisfit
// receives its |misfit|.
TopsideTrial searchBounded(FitTrials& trials, FitWorkspace::Storage& work, double startHs, const FitConfig& config,
                           TrialPath path, double& bestMisfit) {
  trials.prepareEstimates();
  auto estimate = [&trials](double hs) { return trials.estimate(hs); };
  auto exact = [&trials](double hs) { return trials.exact(hs); };
  if (path == TrialPath::ranged) {
    PassEnclosures enclosures(trials, work, config.bottomsideRatio);
    return searchScaleHeightRanged(startHs, config, estimate, exact, enclosures, work.pass, bestMisfit);
  }
  return searchScaleHeightBounded(startHs, config, estimate, exact, bestMisfit);
}

}  // namespace

FitResult fitTopsideWith(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                         FitWorkspace& scratch, TrialPath path) {
  FitWorkspace::Storage& work = scratch.storage();
  const FitStart start = startFit(in, tables, work.tensor);
  FitTrials trials(start, tables.plasmaModel, config, work);
  auto countedExact = [&trials](double hs) { return trials.countedExact(hs); };

  double bestMisfit = 0.0;
  const double startHs = config.bottomsideRatio * start.hs0;
  TopsideTrial best;
  if (config.solver == Solver::root) {
    best = solveScaleHeight(startHs, countedExact);
    bestMisfit = std::abs(best.misfit);
  } else if (path == TrialPath::exact) {
    best = searchScaleHeight(startHs, config, countedExact, bestMisfit);
  } else {
    best = searchBounded(trials, work, startHs, config, path, bestMisfit);
  }
  FitResult fit = finishFit(start, best, bestMisfit);
  fit.indicesMissing = !tables.indexTable.holds(in.year, in.month, in.day);
  // Whether the best trial's Hp came from the fallback ratio, and where the
  // root solver ended: diagnostics only, after the fit.
  if (trials.plasmaFallback(best)) fit.flags |= kPlasmaFallback;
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
