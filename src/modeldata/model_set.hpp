#pragma once
// The six model data files loaded one after another in their fixed order,
// each followed by its status line on the console, as a run starts.
#include <cstdint>
#include <string>

#include "modeldata/model_tables.hpp"

namespace vprf {

class UnitTable;

// Names of the six files as they are opened; their status lines show them
// without trailing blanks.
struct ModelFileNames {
  std::string indexTable;   // VPRF.SFK
  std::string scaleHeight;  // VPRF.CF4
  std::string transition;   // VPRF.CF5
  std::string threeInput;   // VPRF.CF3
  std::string latitudeMap;  // VPRF.LAT
  std::string plasma;       // VPRF.CF6
};

// Loads the files through the model unit (13) in the order index table,
// scale height, transition, three-input, latitude map, term model. After
// each file its status is listed on the console: "status records name" for
// the index table, "status name" for the others. Stops at the first file
// whose status is not 0 (for the term model: above 0) and returns false;
// true when every file loaded. dipConversion is the switch of the latitude
// map loader (positive: the map holds inclinations). Malformed content
// throws FatalError from the loaders.
bool loadModelSet(UnitTable& units, const ModelFileNames& names, std::int32_t dipConversion,
                  ModelTables& tables);

}  // namespace vprf
