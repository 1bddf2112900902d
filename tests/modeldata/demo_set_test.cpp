// The bundled synthetic model data set loads cleanly and its input ranges
// cover what the profilers feed the models from real records.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "modeldata/model_loaders.hpp"
#include "support/scratch_dir.hpp"

namespace vprf {
namespace {

// The unit number handed to every loader below; the loads run one after another, so the same
// number serves each of them.
constexpr int kUnit = 13;

// Builds the path of a bundled file under the source tree's demo folder and blank-pads it to a
// text slot, the form the loaders take file names in.
std::string demoFile(const char* name) {
  return testing::ScratchDir::slot(std::string(VPRF_SOURCE_DIR) + "/demo/" + name);
}

// Passes when the axis range [lo, hi] contains [low, high]; with low = high = 0 it checks only
// that 0 lies inside the axis.
void expectCovers(const ExpansionAxis& axis, double low, double high, const char* what) {
  EXPECT_LE(axis.lo, low) << what;
  EXPECT_GE(axis.hi, high) << what;
}

TEST(DemoModelData, LoadsWithStatusZero) {
  std::ostringstream console;
  UnitTable units(console);
  ModelTables tables;
  // Status starts at -1 so that a loader that never writes it fails the check for 0.
  std::int32_t status = -1;

  loadIndexTable(units, kUnit, demoFile("VPRF.SFK"), tables.indexTable, tables.indexRecordCount,
                 status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tables.indexRecordCount, 1095);
  // The largest stored daily value (plane 9) and three-hour value (planes 1 to 8) over the data
  // set's three years; scaled by 0.1, they set the ranges the model axes must cover below.
  std::int32_t largestDaily = 0;
  std::int32_t largestThreeHour = 0;
  // Every month is walked to day 31; days the calendar lacks read 0, as the 29 February 2019 check
  // shows, so they cannot raise either maximum.
  for (int year = 2017; year <= 2019; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) {
        largestDaily = std::max(largestDaily, tables.indexTable.value(year, month, day, 9));
        for (int p = 1; p <= 8; ++p)
          largestThreeHour = std::max(largestThreeHour, tables.indexTable.value(year, month, day, p));
      }
  EXPECT_GE(tables.indexTable.value(2017, 1, 1, 9), 650);
  EXPECT_GE(tables.indexTable.value(2019, 12, 31, 9), 650);
  EXPECT_EQ(tables.indexTable.value(2019, 2, 29, 9), 0);  // not a day of 2019

  status = -1;
  loadTensorModel(units, kUnit, demoFile("VPRF.CF4"), tables.scaleHeightModel, status);
  EXPECT_EQ(status, 0);
  status = -1;
  loadTensorModel(units, kUnit, demoFile("VPRF.CF5"), tables.transitionModel, status);
  EXPECT_EQ(status, 0);
  status = -1;
  loadThreeInputModel(units, kUnit, demoFile("VPRF.CF3"), tables.threeInputModel, status);
  EXPECT_EQ(status, 0);
  EXPECT_GT(tables.threeInputModel.clampFlag[2], 0);
  EXPECT_LT(tables.threeInputModel.outputLimits[0], tables.threeInputModel.outputLimits[1]);

  // Here the status argument is also an input: 0 keeps the grid values as read, with no conversion
  // from inclination.
  status = 0;  // dip conversion off: the grid holds magnetic latitude
  loadLatitudeMap(units, kUnit, demoFile("VPRF.LAT"), tables.latitudeMap, status);
  EXPECT_EQ(status, 0);
  const MapGrid& map = tables.latitudeMap;
  EXPECT_EQ(map.nx, 37);
  EXPECT_EQ(map.ny, 19);
  EXPECT_EQ(map.at(1, 1), -80.4);    // south geographic pole
  EXPECT_EQ(map.at(37, 19), 80.4);   // north geographic pole

  // Status enters as 1, and the check accepts any result of zero or below.
  status = 1;
  loadTermModel(units, kUnit, demoFile("VPRF.CF6"), tables.plasmaModel, status);
  EXPECT_LE(status, 0);
  EXPECT_GE(tables.plasmaModel.termCount, 200);

  // Flushing before reading the console makes sure any buffered loader message is seen; an empty
  // console means no loader reported anything.
  units.flushAll();
  EXPECT_EQ(console.str(), "");

  // Inputs as the profilers form them: season, local time, magnetic
  // latitude, and the stored indices times 0.1.
  for (const TensorModel* model : {&tables.scaleHeightModel, &tables.transitionModel}) {
    expectCovers(model->axes[0], 0, 12, "season");
    expectCovers(model->axes[1], 0, 24, "local time");
    expectCovers(model->axes[2], -90, 90, "magnetic latitude");
    expectCovers(model->axes[3], 0, 0.1 * largestDaily, "daily index");
    expectCovers(model->axes[4], 0, 0.1 * largestThreeHour, "three-hour index");
  }
  const auto& rows = tables.plasmaModel.rows;
  expectCovers(rows[0], 0, 12, "season");
  expectCovers(rows[1], 0, 24, "local time");
  expectCovers(rows[2], -90, 90, "magnetic latitude");
  expectCovers(rows[3], 4, 14, "ln NT");
  expectCovers(rows[4], 0, 0, "input 5");
  expectCovers(rows[5], 0, 0, "input 6");
}

}  // namespace
}  // namespace vprf
