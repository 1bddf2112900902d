/*
 * Checks the latitude grid loader, which reads a title line, the node counts nx and ny, the x and
 * y ranges, one further line of two numbers, and then ny rows of nx values from south to north,
 * read free-format across line breaks. The status argument carries the dip conversion switch in
 * and the outcome out: 0 on success, 1000 with a console message for a missing file. A grid it
 * cannot use stops the run with a FatalError whose text the fault helper captures. The load helper
 * gathers map, status and console from a single call.
 */
#include "modeldata/latitude_map_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

constexpr int kUnit = 13;

struct Loaded {
  MapGrid map;
  std::int32_t status = 0;
  std::string console;
};

// Status is preset to the dip conversion switch before the call, because the loader reads it as an
// input.
Loaded load(const std::string& slot, std::int32_t dipConversion) {
  std::ostringstream console;
  UnitTable units(console);
  Loaded r;
  r.status = dipConversion;
  loadLatitudeMap(units, kUnit, slot, r.map, r.status);
  units.flushAll();
  r.console = console.str();
  return r;
}

// Returns the FatalError text, or "no fault" when the load returns normally; the dip conversion is
// always off here.
std::string fault(const std::string& slot) {
  try {
    load(slot, 0);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no fault";
}

TEST(LatitudeMapFile, GridLoadsRowsSouthToNorth) {
  // The title line's content is never checked: a grid header, an empty line or arbitrary text all
  // load the same.
  const char* titles[] = {"DSAA\n", "\n", "any title 1 2 3\n"};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    ScratchDir dir;
    // The fifth line, written with Fortran-style exponents, is read but not checked here; after
    // the ny rows, the loader ignores the trailing text on the last row and the whole next line.
    const std::string text = std::string(title) +
                             " 3 2 nodes\n"
                             " -180.000 180.000\n"
                             "  -90.000  90.000\n"
                             " -0.90000E+02 0.90000E+02\n"
                             " -80.5 -81.25 -82\n"
                             " 70 71, 72 trailing note\n"
                             " never read\n";
    const auto r = load(ScratchDir::slot(dir.write("VPRF.LAT", text)), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.map.nx, 3);
    EXPECT_EQ(r.map.ny, 2);
    EXPECT_EQ(r.map.xLow, -180.0);
    EXPECT_EQ(r.map.xHigh, 180.0);
    EXPECT_EQ(r.map.yLow, -90.0);
    EXPECT_EQ(r.map.yHigh, 90.0);
    EXPECT_EQ(r.map.at(1, 1), -80.5);
    EXPECT_EQ(r.map.at(2, 1), -81.25);
    EXPECT_EQ(r.map.at(3, 1), -82.0);
    EXPECT_EQ(r.map.at(1, 2), 70.0);
    EXPECT_EQ(r.map.at(3, 2), 72.0);
    // Node indices beyond nx or ny read 0.
    EXPECT_EQ(r.map.at(4, 1), 0.0);
    EXPECT_EQ(r.map.at(1, 3), 0.0);
  }
}

// Rows of 30 values written 25 to a line, as the grid writer does.
TEST(LatitudeMapFile, RowsOverSeveralLines) {
  // Each value is 100·row + column, so at(26, 1) = 126 proves that a row's 26th value comes from
  // its second line.
  std::string text = "DSAA\n 30 12\n 0 29\n 0 11\n 0 1000\n";
  for (int j = 1; j <= 12; ++j) {
    for (int i = 1; i <= 30; ++i) {
      text += " " + std::to_string(100 * j + i);
      if (i == 25 || i == 30) text += "\n";
    }
  }
  ScratchDir dir;
  const auto r = load(ScratchDir::slot(dir.write("VPRF.LAT", text)), 0);
  EXPECT_EQ(r.map.nx, 30);
  EXPECT_EQ(r.map.ny, 12);
  EXPECT_EQ(r.map.at(1, 1), 101.0);
  EXPECT_EQ(r.map.at(26, 1), 126.0);
  EXPECT_EQ(r.map.at(30, 7), 730.0);
  EXPECT_EQ(r.map.at(30, 12), 1230.0);
}

// The dip conversion switch arrives in the status argument.
TEST(LatitudeMapFile, DipConversionTurnsInclinationIntoDipLatitude) {
  const std::string text = "DSAA\n5 2\n0 4\n0 1\n-45 90\n45 -45 60 0 90\n1 2 3 4 5\n";
  struct Case {
    std::int32_t dipConversion;
    std::array<double, 5> row1;
  };
  const Case cases[] = {
      {0, {45, -45, 60, 0, 90}},
      {-1, {45, -45, 60, 0, 90}},
      {1, {26.56505117707799, -26.56505117707799, 40.8933946491309, 0, 90}},
      {7, {26.56505117707799, -26.56505117707799, 40.8933946491309, 0, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dipConversion);
    ScratchDir dir;
    const auto r = load(ScratchDir::slot(dir.write("VPRF.LAT", text)), c.dipConversion);
    EXPECT_EQ(r.status, 0);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_NEAR(r.map.at(i, 1), c.row1[static_cast<std::size_t>(i - 1)], 1e-12) << "node " << i;
    }
    if (c.dipConversion <= 0) {
      EXPECT_EQ(r.map.at(3, 1), 60.0);  // exactly as read
    }
    EXPECT_NEAR(r.map.at(2, 2), c.dipConversion > 0 ? 1.000304 : 2.0, 1e-6) << "second row";
  }
}

TEST(LatitudeMapFile, MissingFileIsReported) {
  ScratchDir dir;
  const std::string slot = ScratchDir::slot(dir.name("VPRF.LAT"));
  // The switch enters as 1, and the missing file overwrites it with 1000.
  const auto r = load(slot, 1);
  EXPECT_EQ(r.status, 1000);
  EXPECT_EQ(r.console, " " + slot + " NOT EXISTS \n");
}

TEST(LatitudeMapFile, UnusableOrShortGridsStopTheRun) {
  struct Case {
    const char* content;
    const char* fault;
  };
  // Node counts must lie in 2..41, and both ranges must be non-empty; each check fails before any
  // later line is needed, so the second through fifth files stop right after the faulty line.
  const Case cases[] = {
      {"DSAA\n1 2\n0 1\n0 1\n0 0\n1\n2\n", "grid has nx = 1, outside 2..41"},
      {"DSAA\n42 2\n", "grid has nx = 42, outside 2..41"},
      {"DSAA\n2 0\n", "grid has ny = 0, outside 2..41"},
      {"DSAA\n2 41\n10 10\n0 1\n", "grid has an empty x range, low = high = 10"},
      {"DSAA\n2 2\n0 1\n-5 -5\n", "grid has an empty y range, low = high = -5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ScratchDir dir;
    EXPECT_EQ(fault(ScratchDir::slot(dir.write("VPRF.LAT", c.content))),
              "Model file '" + dir.name("VPRF.LAT") + "': " + c.fault);
  }
  // Too few grid values, text where the fifth line's numbers belong, and an empty file each end
  // the run through the reader's own fault messages.
  ScratchDir dir;
  EXPECT_NE(fault(ScratchDir::slot(dir.write("a", "DSAA\n2 2\n0 1\n0 1\n0 1\n1 2\n")))
                .find("End of file"),
            std::string::npos);
  EXPECT_NE(fault(ScratchDir::slot(dir.write("b", "DSAA\n2 2\n0 1\n0 1\nmin max\n1 2\n3 4\n")))
                .find("Bad real number in item 1"),
            std::string::npos);
  EXPECT_NE(fault(ScratchDir::slot(dir.write("c", ""))).find("End of file"), std::string::npos);
}

}  // namespace
}  // namespace vprf
