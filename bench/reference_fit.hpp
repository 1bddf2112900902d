#pragma once
// The topside fit evaluated straight from its formulas, for the benchmarks
// only: every trial evaluates the whole plasmasphere model and every Chapman
// layer with both exponentials, one record or node after another. The
// program's fit must give the same bits; the benchmarks check that and
// measure how much faster the program is.
#include <algorithm>
#include <array>
#include <cmath>

#include "model/expansions.hpp"
#include "model/map_interpolation.hpp"
#include "model/profile_model.hpp"
#include "model/topside_fit.hpp"

namespace vprf::reference {

struct Scratch {
  TensorScratch tensor;
  TermScratch terms;
};

inline double chapman(double h, double hm, double scaleHeight) {
  const double z = (h - hm) / (0.5 * scaleHeight);
  return std::exp(0.5 * (1.0 - z - std::exp(-z)));
}

inline TopsideFit fitTopside(const FitInputs& in, const ModelTables& tables, const RunConfig& config,
                             Scratch& scratch) {
  const ActivityIndices index = activityIndices(tables.indexTable, in.year, in.month, in.day, in.hour);
  double longitude = in.longitude;
  if (longitude > 180.0) longitude -= 360.0;
  std::int32_t status = 0;
  double foF2 = in.foF2;
  if (foF2 < 1.0) {
    foF2 = 1.0;
    status = 1;
  } else if (foF2 > 16.0) {
    foF2 = 16.0;
    status = 2;
  }
  double hmF2 = in.hmF2;
  if (hmF2 < 77.0) {
    hmF2 = 77.0;
    status += 10;
  } else if (hmF2 > 990.0) {
    hmF2 = 990.0;
    status += 20;
  }
  double magneticLatitude = in.magneticLatitude;
  if (magneticLatitude < -90.0 || magneticLatitude > 90.0)
    magneticLatitude = interpolateLatitudeMap(tables.latitudeMap, longitude, in.latitude);
  const double ut = universalTime(in.hour, in.minute, in.second);
  const double lt = localTime(longitude, ut);
  const double season = seasonMonths(in.year, in.month, in.day, ut);
  const std::array<double, 5> x{season, lt, magneticLatitude, index.daily, index.threeHourly};
  const ModelValue scale = evaluateTensorModel(tables.scaleHeightModel, x, scratch.tensor);
  double hs0 = scale.value;
  if (scale.clampCount > 0) {
    status += 1000 * scale.clampCount;
    hs0 = 150.0;
  }
  const ModelValue transition = evaluateTensorModel(tables.transitionModel, x, scratch.tensor);
  const double r = std::min(std::max(transition.value, 0.05), 0.5);
  if (transition.clampCount > 0) status += 2000 * transition.clampCount;

  const double cosLatitude = std::cos(magneticLatitude * kRadiansPerDegree);
  const double nmF2 = 12400.0 * (foF2 * foF2);
  const auto& h = heightGrid();
  struct Trial {
    double hs, tH, nT, hp, misfit;
  };
  auto evaluate = [&](double hs) {
    Trial t{hs, std::max(config.transitionHeightRatio * hmF2, hs / r), 0.0, 0.0, 0.0};
    t.nT = nmF2 * chapman(t.tH, hmF2, hs);
    const ModelValue plasma = evaluateTermModel(
        tables.plasmaModel, {season, lt, magneticLatitude, std::log(t.nT), 0.0, 0.0}, scratch.terms);
    t.hp = (plasma.clampCount != 0 ? 9.0 * (cosLatitude * cosLatitude) + 4.0 : plasma.value) * hs;
    double content = 0.0;
    for (int i = 0; i < kHeightGridSize; ++i) {
      const double hb = h[i] < hmF2 ? config.bottomsideRatio * hs : hs;
      const double n = nmF2 * chapman(h[i], hmF2, hb) + t.nT * chapman(h[i], t.tH, t.hp);
      const double w = i == 0                     ? h[1] - h[0]
                       : i == kHeightGridSize - 1 ? h[i] - h[i - 1]
                                                  : h[i + 1] - h[i - 1];
      content += w * n / 2.0;
    }
    t.misfit = content * 1e9 * config.tecUnitFactor - in.tec;
    return t;
  };

  Trial best = evaluate(config.bottomsideRatio * hs0);
  double bestMisfit = std::abs(best.misfit), lastMisfit = best.misfit, center = best.hs;
  for (std::int32_t pass = 1; pass <= config.searchRounds; ++pass) {
    double remembered = 0.0;
    const double divisor = pass / 2 + 1;
    for (std::int64_t m = config.searchStepsMax;; --m) {
      const double hs = static_cast<double>(m) * config.searchStep / divisor + center;
      if (hs <= 4.0) {
        remembered = lastMisfit;
      } else {
        const Trial t = evaluate(hs);
        lastMisfit = t.misfit;
        if (remembered * t.misfit < 0.0) {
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
      if (m <= -config.searchStepsMax) break;
    }
    if (bestMisfit < 0.01 || pass == config.searchRounds) break;
    center = best.hs;
  }
  TopsideFit fit;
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

// True when two fits agree to the last bit.
inline bool sameFit(const TopsideFit& a, const TopsideFit& b) {
  return a.status == b.status && a.hs == b.hs && a.tH == b.tH && a.nT == b.nT && a.hp == b.hp &&
         a.misfit == b.misfit;
}

}  // namespace vprf::reference
