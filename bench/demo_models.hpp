#pragma once
// The bundled model data set in demo/, loaded by the program's loaders for
// the benchmarks.
#include <cstdint>
#include <sstream>
#include <string>

#include "modeldata/model_loaders.hpp"
#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf::bench {

// Loads the six model data files of demo/; false when any is missing or
// rejected.
inline bool loadDemoModels(ModelTables& tables) {
  const std::string dir = std::string(VPRF_SOURCE_DIR) + "/demo/";
  std::ostringstream console;
  UnitTable units(console);
  constexpr int unit = 13;
  std::int32_t status = 0;
  loadIndexTable(units, unit, dir + "VPRF.SFK", tables.indexTable, tables.indexRecordCount, status);
  if (status != 0) return false;
  loadTensorModel(units, unit, dir + "VPRF.CF4", tables.scaleHeightModel, status);
  if (status != 0) return false;
  loadTensorModel(units, unit, dir + "VPRF.CF5", tables.transitionModel, status);
  if (status != 0) return false;
  loadThreeInputModel(units, unit, dir + "VPRF.CF3", tables.threeInputModel, status);
  if (status != 0) return false;
  status = 0;  // no dip conversion
  loadLatitudeMap(units, unit, dir + "VPRF.LAT", tables.latitudeMap, status);
  if (status != 0) return false;
  loadTermModel(units, unit, dir + "VPRF.CF6", tables.plasmaModel, status);
  return status <= 0;
}

}  // namespace vprf::bench
