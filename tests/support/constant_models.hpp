#pragma once
// Model tables built in memory, so that a test needs no model data file: the
// scale-height and transition models with one constant term each (n = 1 on
// every axis), a plasmasphere ratio model with one constant term, and a
// magnetic-latitude map that is a constant or a plane.
#include <memory>

#include "modeldata/model_tables.hpp"

namespace vprf::testing {

// How far the constant models accept their inputs.
enum class InputRanges {
  // Every input within -1e9..1e9 and no limit on the plasmasphere ratio:
  // nothing ever clamps, so the modelled values are the constants.
  unlimited,
  // The ranges real records produce, each mapped onto 0..1: season 0..12
  // months, local time 0..24 h, magnetic latitude -90..90 degrees, the daily
  // and three-hourly indices 0..400, ln NT -50..50, the two spare term-model
  // inputs -1..1. The plasmasphere ratio (row 7) is limited to 0..100 with a
  // counted clamp. A test narrows one range to force a clamp.
  realistic,
};

// An axis of one basis value (the constant 1) over [lo, hi].
inline ExpansionAxis constantAxis(double lo, double hi) { return {lo, hi, 0.0, 1.0, 0, 1, 1}; }

// Tensor model whose value is `value` for any input.
inline TensorModel constantTensorModel(double value, InputRanges ranges) {
  TensorModel m;
  if (ranges == InputRanges::realistic) {
    m.axes = {constantAxis(0.0, 12.0), constantAxis(0.0, 24.0), constantAxis(-90.0, 90.0),
              constantAxis(0.0, 400.0), constantAxis(0.0, 400.0)};
  } else {
    m.axes.fill(constantAxis(-1e9, 1e9));
  }
  m.coefficients[TensorModel::coefficientIndex(1, 1, 1, 1, 1)] = value;
  return m;
}

// Plasmasphere ratio model with one constant term: R = ratio, the output row
// linear (identity).
inline TermModel constantPlasmaModel(double ratio, InputRanges ranges) {
  TermModel m;
  if (ranges == InputRanges::realistic) {
    m.rows = {constantAxis(0.0, 12.0),   constantAxis(0.0, 24.0), constantAxis(-90.0, 90.0),
              constantAxis(-50.0, 50.0), constantAxis(-1.0, 1.0), constantAxis(-1.0, 1.0),
              ExpansionAxis{0.0, 100.0, 0.0, 100.0, 0, 1, 6}};
  } else {
    m.rows.fill(constantAxis(-1e9, 1e9));
    m.rows[6] = ExpansionAxis{0.0, 1.0, 0.0, 1.0, 0, 0, 1};  // no output clamp
  }
  m.termCount = 1;
  m.indices = {{1, 1, 1, 1, 1, 1}};
  m.coefficients = {ratio};
  return m;
}

// The whole model tables from a few constants; the index table stays empty.
struct ConstantModels {
  double scaleHeight = 40.0;  // Hs0, km, before the bottomside ratio
  double transitionRatio = 0.2;
  double plasmaRatio = 5.0;
  // The map is one cell over the globe holding the plane
  // magneticLatitude + longitudeSlope x + latitudeSlope y (x longitude,
  // y latitude, degrees): a constant unless a slope is given.
  double magneticLatitude = 45.0;
  double longitudeSlope = 0.0;
  double latitudeSlope = 0.0;
  InputRanges inputRanges = InputRanges::unlimited;

  std::unique_ptr<ModelTables> build() const {
    auto tables = std::make_unique<ModelTables>();
    tables->scaleHeightModel = constantTensorModel(scaleHeight, inputRanges);
    tables->transitionModel = constantTensorModel(transitionRatio, inputRanges);
    tables->plasmaModel = constantPlasmaModel(plasmaRatio, inputRanges);
    MapGrid& map = tables->latitudeMap;
    map.nx = 2;
    map.ny = 2;
    map.xLow = -180.0;
    map.xHigh = 180.0;
    map.yLow = -90.0;
    map.yHigh = 90.0;
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 2; ++j) {
        const double x = i == 1 ? map.xLow : map.xHigh;
        const double y = j == 1 ? map.yLow : map.yHigh;
        map.at(i, j) = magneticLatitude + longitudeSlope * x + latitudeSlope * y;
      }
    }
    return tables;
  }
};

}  // namespace vprf::testing
