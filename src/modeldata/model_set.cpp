/*
 * Runs the six loaders in order through the one model unit. Each loader's ModelFile releases the
 * unit before the next loader opens it. status is passed by reference, printed, then tested after
 * every call.
 */
#include "modeldata/model_set.hpp"

#include "common/unit_numbers.hpp"
#include "modeldata/model_loaders.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

bool loadModelSet(UnitTable& units, const ModelFileNames& names, std::int32_t dipConversion,
                  ModelTables& tables) {
  TextUnit& console = units.console();
  auto statusLine = [&](std::int32_t status, const std::string& name) {
    writeList(console, {status, trimRight(name)});
  };
  std::int32_t status = 0;
  loadIndexTable(units, kModelUnit, names.indexTable, tables.indexTable, tables.indexRecordCount,
                 status);
  // A missing file leaves indexRecordCount as it was, so 0 is printed in its place.
  const std::int32_t recordCount = status == 0 ? tables.indexRecordCount : 0;
  writeList(console, {status, recordCount, trimRight(names.indexTable)});
  if (status != 0) return false;

  loadTensorModel(units, kModelUnit, names.scaleHeight, tables.scaleHeightModel, status);
  statusLine(status, names.scaleHeight);
  if (status != 0) return false;

  loadTensorModel(units, kModelUnit, names.transition, tables.transitionModel, status);
  statusLine(status, names.transition);
  if (status != 0) return false;

  loadThreeInputModel(units, kModelUnit, names.threeInput, tables.threeInputModel, status);
  statusLine(status, names.threeInput);
  if (status != 0) return false;

  // The same variable carries the dip switch into loadLatitudeMap, which reads it on entry.
  status = dipConversion;
  loadLatitudeMap(units, kModelUnit, names.latitudeMap, tables.latitudeMap, status);
  statusLine(status, names.latitudeMap);
  if (status != 0) return false;

  loadTermModel(units, kModelUnit, names.plasma, tables.plasmaModel, status);
  statusLine(status, names.plasma);
  // The term model's status is the largest index sum minus the limit, so zero or negative passes;
  // for example sum 10 and n 12 give -2, so the result is true.
  return status <= 0;
}

}  // namespace vprf
