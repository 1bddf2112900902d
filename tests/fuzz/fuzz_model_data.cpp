// Fuzz target: the model data loaders over a file made from the input. The
// first byte chooses the loader (index table, scale-height and transition
// tensor model, three-input model, latitude map with and without the dip
// conversion, term model). A FatalError is the expected outcome of malformed
// or unusable content. A model that loads is then evaluated the way the
// profilers use it, at ordinary and at extreme inputs, and one short topside
// fit runs on it, since a loader's checks are what the evaluators rely on.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "fuzz_support.hpp"
#include "model/expansions.hpp"
#include "model/map_interpolation.hpp"
#include "model/topside_fit.hpp"
#include "modeldata/model_loaders.hpp"
#include "textio/fatal_error.hpp"

using namespace vprf;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct World {
  UnitTable units{fuzz::nullConsole()};
  ModelTables tables;
  ModelTables pristine;  // empty models, restored before each input
  TensorScratch tensor;
  TermScratch term;
  TermSweep sweep;
  FitWorkspace fit;
};

void exercise(World& w, int loader) {
  const ModelTables& t = w.tables;
  const std::array<std::array<double, 5>, 4> tensorInputs{{
      {0.0, 0.0, 0.0, 0.0, 0.0}, {6.0, 12.0, 45.0, 150.0, 30.0},
      {-1e300, 1e300, kInf, -kInf, kNaN}, {kNaN, kNaN, kNaN, kNaN, kNaN}}};
  switch (loader) {
    case 0:
      (void)t.indexTable.value(2017, 3, 15, 9);
      break;
    case 1:
      for (const auto& x : tensorInputs) (void)evaluateTensorModel(t.scaleHeightModel, x, w.tensor);
      break;
    case 2:
    case 3:
      break;  // the three-input model is loaded and reported only
    case 4:
    case 5:
      for (const double x : {0.0, -180.0, 179.9, 1e300, -kInf, kNaN})
        for (const double y : {0.0, 89.9, -1e300, kInf, kNaN}) (void)interpolateLatitudeMap(t.latitudeMap, x, y);
      break;
    case 6: {
      for (const double x : {0.0, 1e6, -kInf, kNaN}) {
        (void)evaluateTermModel(t.plasmaModel, {x, x, x, x, x, x}, w.term);
        w.sweep.prepare(t.plasmaModel, x, 3.0, x, 0.0, 0.0);
        (void)w.sweep.evaluate(t.plasmaModel, x);
      }
      break;
    }
  }
  // One short fit on whatever is loaded (the other models stay empty).
  FitConfig config;
  config.searchRounds = 2;
  config.searchStepsMax = 3;
  StationRecord in;
  in.latitude = 50.0;
  in.longitude = 10.0;
  in.foF2 = 5.0;
  in.hmF2 = 300.0;
  in.tec = 20.0;
  in.year = 2017;
  in.month = 3;
  in.day = 15;
  (void)fitTopside(in, t, config, w.fit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = fuzz::persistentWorld<World>();
  fuzz::Bytes bytes(data, size);
  const int loader = bytes.take() % 7;
  std::string name = fuzz::writeScratch(bytes.rest());
  name.resize(kTextWidth, ' ');  // the blank-padded slot the loaders take
  std::int32_t status = 0;
  w.tables.scaleHeightModel = w.pristine.scaleHeightModel;
  w.tables.threeInputModel = w.pristine.threeInputModel;
  w.tables.latitudeMap = w.pristine.latitudeMap;
  w.tables.plasmaModel = w.pristine.plasmaModel;
  try {
    switch (loader) {
      case 0:
        loadIndexTable(w.units, 13, name, w.tables.indexTable, w.tables.indexRecordCount, status);
        break;
      case 1:
        loadTensorModel(w.units, 13, name, w.tables.scaleHeightModel, status);
        break;
      case 2:
      case 3:
        loadThreeInputModel(w.units, 13, name, w.tables.threeInputModel, status);
        break;
      case 4:
      case 5:
        status = loader - 4;  // the dip conversion switch
        loadLatitudeMap(w.units, 13, name, w.tables.latitudeMap, status);
        break;
      default:
        loadTermModel(w.units, 13, name, w.tables.plasmaModel, status);
        break;
    }
  } catch (const FatalError&) {
    if (w.units[13].connected()) __builtin_trap();  // the unit is released on every path
    return 0;
  }
  if (w.units[13].connected()) __builtin_trap();
  exercise(w, loader);
  return 0;
}
