#pragma once
// In-memory model tables for the fit tests: constant (or simple linear)
// models whose outputs are known, a rich plasmasphere model, and a plain
// reference of one search trial built from the public profile formulas.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "model/expansions.hpp"
#include "model/profile_model.hpp"
#include "model/topside_fit.hpp"
#include "support/constant_models.hpp"

namespace vprf::testing {

// A few hundred terms over all six axes with Fourier, Chebyshev and power
// bases; its value depends on ln NT, so every trial evaluates a new basis.
inline TermModel richPlasmaModel() {
  TermModel m;
  m.rows = {ExpansionAxis{0.0, 12.0, 0.0, 6.283185307179586, 3, 1, 5},
            ExpansionAxis{0.0, 24.0, 0.0, 6.283185307179586, 3, 2, 4},
            ExpansionAxis{-90.0, 90.0, -1.0, 1.0, 2, 1, 6},
            ExpansionAxis{5.0, 20.0, -1.0, 1.0, 2, 1, 8},
            ExpansionAxis{-1.0, 1.0, -1.0, 1.0, 0, 1, 2},
            ExpansionAxis{-1.0, 1.0, -1.0, 1.0, 0, 2, 2},
            ExpansionAxis{2.0, 14.0, -3.0, 3.0, 2, -1, 30}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coefficient(-0.05, 0.05);
  const int n[6] = {5, 4, 6, 8, 2, 2};
  for (int t = 0; t < 400; ++t) {
    std::array<std::int32_t, 6> i{};
    for (int d = 0; d < 6; ++d) i[d] = 1 + static_cast<int>(rng() % static_cast<unsigned>(n[d]));
    if (t == 0) i = {1, 1, 1, 1, 1, 1};
    m.indices.push_back(i);
    m.coefficients.push_back(t == 0 ? 0.4 : coefficient(rng));
  }
  m.termCount = static_cast<std::int32_t>(m.indices.size());
  return m;
}

// Starting shape of the default tables: Hs0 = 40 (start Hs = 100 with the
// default bottomside ratio 2.5), r = 0.1, R = 3, over the realistic input
// ranges; the latitude map holds the plane 0.1 x + 0.5 y.
struct FitWorld {
  std::unique_ptr<ModelTables> tables = ConstantModels{.scaleHeight = 40.0,
                                                       .transitionRatio = 0.1,
                                                       .plasmaRatio = 3.0,
                                                       .magneticLatitude = 0.0,
                                                       .longitudeSlope = 0.1,
                                                       .latitudeSlope = 0.5,
                                                       .inputRanges = InputRanges::realistic}
                                            .build();
  FitConfig config;
  FitWorkspace scratch;

  FitResult fit(const StationRecord& in) { return fitTopside(in, *tables, config, scratch); }
};

inline StationRecord typicalInputs(double tec = 30.0) {
  StationRecord in;
  in.magneticLatitude = 45.0;
  in.latitude = 50.0;
  in.longitude = 15.0;
  in.foF2 = 8.0;
  in.hmF2 = 300.0;
  in.tec = tec;
  in.year = 2018;
  in.month = 6;
  in.day = 15;
  in.hour = 12;
  return in;
}

// One trial by the plain formulas: tH, NT, Hp and the signed misfit for a
// trial Hs, given the limited peak, the ratio r and the model inputs.
struct ReferenceTrial {
  double tH, nT, hp, misfit;
};

inline ReferenceTrial referenceTrial(const ModelTables& tables, const FitConfig& config,
                                     const StationRecord& in, double hs, double r) {
  const double ut = universalTime(in.hour, in.minute, 0);
  const double longitude = in.longitude > 180.0 ? in.longitude - 360.0 : in.longitude;
  const double lt = localTime(longitude, ut);
  const double season = seasonMonths(in.year, in.month, in.day, ut);
  const double tH = std::max(config.transitionHeightRatio * in.hmF2, hs / r);
  ProfileParameters p = makeProfileParameters(in.foF2, in.hmF2, hs, tH, 0.0);
  TermScratch scratch;
  const ModelValue ratio =
      evaluateTermModel(tables.plasmaModel, {season, lt, in.magneticLatitude, std::log(p.nT), 0.0, 0.0}, scratch);
  const double c = std::cos(in.magneticLatitude * kRadiansPerDegree);
  p.hp = (ratio.clampCount != 0 ? 9.0 * (c * c) + 4.0 : ratio.value) * hs;
  const auto& h = heightGrid();
  std::array<double, kHeightGridSize> n{};
  for (int i = 0; i < kHeightGridSize; ++i) n[i] = profileDensity(h[i], p, config.bottomsideRatio);
  double s = (h[1] - h[0]) * n[0] / 2;
  for (int i = 1; i < kHeightGridSize - 1; ++i) s += (h[i + 1] - h[i - 1]) * n[i] / 2;
  s += (h[kHeightGridSize - 1] - h[kHeightGridSize - 2]) * n[kHeightGridSize - 1] / 2;
  return {tH, p.nT, p.hp, s * 1e9 * config.tecUnitFactor - in.tec};
}

}  // namespace vprf::testing
