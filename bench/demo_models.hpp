#pragma once
// The bundled model data set in demo/, loaded by the program's loaders for
// the benchmarks.
#include <sstream>
#include <string>

#include "modeldata/model_set.hpp"
#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf::bench {

// Loads the six model data files of demo/ (no dip conversion); false when
// any is missing or rejected.
inline bool loadDemoModels(ModelTables& tables) {
  const std::string dir = std::string(VPRF_SOURCE_DIR) + "/demo/";
  std::ostringstream console;
  UnitTable units(console);
  const ModelFileNames names{dir + "VPRF.SFK", dir + "VPRF.CF4", dir + "VPRF.CF5",
                             dir + "VPRF.CF3", dir + "VPRF.LAT", dir + "VPRF.CF6"};
  return loadModelSet(units, names, 0, tables);
}

}  // namespace vprf::bench
