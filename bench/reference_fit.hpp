#pragma once
// The topside fit's trials evaluated straight from their formulas, for the
// benchmarks only: every trial evaluates the whole plasmasphere model and
// every Chapman layer with both exponentials of the C library, one height,
// record or node after another. The program's fit must give the same bits;
// the benchmarks check that and measure how much faster the program is.
#include <algorithm>
#include <array>
#include <cmath>

#include "model/expansions.hpp"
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

// The fit with the same start and search as the program's; each trial is
// evaluated plainly.
inline FitResult fitTopside(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                             Scratch& scratch) {
  const FitStart start = startFit(in, tables, scratch.tensor);
  const double hmF2 = start.hmF2;
  const double cosLatitude = std::cos(start.magneticLatitude * kRadiansPerDegree);
  const double nmF2 = 12400.0 * (start.foF2 * start.foF2);
  const auto& h = heightGrid();
  const auto w = trapezoidWeights();
  auto evaluate = [&](double hs) {
    TopsideTrial t{hs, std::max(config.transitionHeightRatio * hmF2, hs / start.ratio), 0.0, 0.0, 0.0};
    t.nT = nmF2 * chapman(t.tH, hmF2, hs);
    const ModelValue plasma = evaluateTermModel(
        tables.plasmaModel, {start.season, start.lt, start.magneticLatitude, std::log(t.nT), 0.0, 0.0},
        scratch.terms);
    t.hp = (plasma.clampCount != 0 ? 9.0 * (cosLatitude * cosLatitude) + 4.0 : plasma.value) * hs;
    double content = 0.0;
    for (int i = 0; i < kHeightGridSize; ++i) {
      const double hb = h[i] < hmF2 ? config.bottomsideRatio * hs : hs;
      const double n = nmF2 * chapman(h[i], hmF2, hb) + t.nT * chapman(h[i], t.tH, t.hp);
      content += w[i] * n / 2.0;
    }
    t.misfit = content * kContentToElectronsPerM2 * config.tecUnitFactor - in.tec;
    return t;
  };
  double bestMisfit = 0.0;
  const TopsideTrial best = searchScaleHeight(config.bottomsideRatio * start.hs0, config, evaluate, bestMisfit);
  return finishFit(start, best, bestMisfit);
}

// True when two fits agree to the last bit.
inline bool sameFit(const FitResult& a, const FitResult& b) {
  return a.status == b.status && a.hs == b.hs && a.tH == b.tH && a.nT == b.nT && a.hp == b.hp &&
         a.misfit == b.misfit;
}

}  // namespace vprf::reference
