// Maps end to end: station tables to grid files, the batch profiler's error
// lines, grid files and tables read back for the sounding pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_fixture.hpp"

namespace vprf::testing {
namespace {

// Three stations of an input-kind-2 table: date, then maglat, lat, lon,
// foF2, hmF2, Hs, tH, Hp, TEC.
const std::string kStationTable =
    "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 0 0 0 15.0\n"
    "2017 3 16 12 0  40.0 45.0 15.0  8.0 270.0 0 0 0 16.0\n"
    "2017 3 16 12 0  50.0 55.0 25.0  6.0 300.0 0 0 0 14.0\n";

// A 3 x 3 TEC map over the map box, 123 tenths of a TEC unit everywhere.
const std::string kTecMap =
    "DSAA\n    3    3\n -30 50\n 30 72.5\n 123 123\n123 123 123\n123 123 123\n123 123 123\n";

// Small grids (coarse 5 x 6, fine 9 x 8) and no Hs search keep the runs short.
std::string config(int runMode, const std::string& switches = "0 0", const std::string& grids = "5 6 9 8") {
  return configText("1e-16 2.2 2.5 0.05 0.01 1.5 1.0 " + switches + " 50 0 " +
                        std::to_string(runMode) + " 0",
                    kDefaultGroup2, grids);
}

void prepare(const WorkDir& dir) {
  dir.writeConstantModels();
  dir.write("VPRF.INP", "tec/T201703161200.dat\n");
  dir.write("ion/I201703161200.dat", kStationTable);
  dir.write("tec/T201703161200.dat", kTecMap);
  dir.makeDir("grd");
  dir.makeDir("dat");
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result(1);
  for (char c : line) {
    if (c == ',') {
      result.emplace_back();
    } else {
      result.back() += c;
    }
  }
  return result;
}

TEST(Maps, StationTableToSixGrids) {
  WorkDir dir;
  prepare(dir);
  dir.write("VPRF.INI", config(22));
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("\n        1       0       0       3\n"), std::string::npos) << result.out;
  const auto grid = splitLines(dir.read("grd/G201703161200.dat"));
  ASSERT_EQ(grid.size(), 6u * (5u + 8u));
  EXPECT_EQ(grid[0], "DSAA");
  EXPECT_EQ(grid[1], "     9    8");
  EXPECT_EQ(grid[2], "    -30.000    50.000");
  EXPECT_EQ(grid[3], "     30.000    72.500");
  // Layer 6: the TEC map's 123 tenths everywhere.
  const std::size_t tec = 5u * 13u;
  EXPECT_EQ(grid[tec], "DSAA");
  EXPECT_EQ(grid[tec + 4], "   0.12300E+02  0.12300E+02");
  EXPECT_EQ(grid[tec + 5], "    12.30   12.30   12.30   12.30   12.30   12.30   12.30   12.30   12.30");
}

// The fit diagnostics beside the stack: written with --diagnostics and under
// the root solver, never by default; the stack itself stays byte for byte.
// The root solver's count of map nodes is the diagnostics' count of nodes
// not converged; --warn-dates (and the root solver) count the fits on dates
// the index file does not give, and say nothing when it gives them all.
TEST(Maps, FitDiagnosticsBesideTheStackAndTheCountsOfTheJob) {
  struct Case {
    std::vector<std::string> arguments;
    bool diagnostics;
    bool datesInIndexFile;
    const char* datesLine;  // "" when none
  };
  const std::string missing =
      " dates not in the daily index file (indices taken as 0): records 0 of 0, map nodes 72 of 72, "
      "soundings 0 of 0";
  const Case cases[] = {
      {{}, false, false, ""},
      {{"--diagnostics"}, true, false, ""},
      {{"--warn-dates"}, false, false, missing.c_str()},
      {{"--warn-dates", "--diagnostics"}, true, true, ""},
      {{"--solver", "root"}, true, false, missing.c_str()},
  };
  std::string defaultStack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "default" : c.arguments[0]);
    WorkDir dir;
    prepare(dir);
    if (c.datesInIndexFile) dir.write("VPRF.SFK", "2017 3 16 10 10 10 10 10 10 10 10 800\n");
    dir.write("VPRF.INI", config(22));
    const RunResult result = dir.run(c.arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string stack = dir.read("grd/G201703161200.dat");
    if (c.arguments.empty()) defaultStack = stack;
    if (c.arguments.size() < 2 || c.arguments[1] != "root") EXPECT_EQ(stack, defaultStack);
    EXPECT_EQ(dir.exists("grd/G201703161200.fit.dat"), c.diagnostics);
    const auto out = splitLines(result.out);
    EXPECT_EQ(std::count(out.begin(), out.end(), std::string(c.datesLine)), *c.datesLine ? 1 : 0) << result.out;
    if (!c.diagnostics) continue;
    const auto fit = splitLines(dir.read("grd/G201703161200.fit.dat"));
    // Three grids of 9 x 8 nodes: the misfit 10 to a line, converged and
    // flags 20 to a line.
    ASSERT_EQ(fit.size(), 3u * 5u + 8u * 1u + 2u * 8u * 1u);
    EXPECT_EQ(fit[0], "DSAA");
    EXPECT_EQ(fit[1], "     9    8");
    EXPECT_EQ(fit[2], "    -30.000    50.000");
    EXPECT_EQ(fit[3], "     30.000    72.500");
    int notConverged = 0;
    for (std::size_t line = 5 + 8 + 5; line < 5 + 8 + 5 + 8; ++line) {
      std::istringstream values(fit[line]);
      for (int v = 0; values >> v;) notConverged += v == 0 ? 1 : 0;
    }
    if (c.arguments.size() == 2 && c.arguments[1] == "root") {
      const std::string count = " not converged (|misfit| >= 0.01 TEC units after the clamps, or tH, Hp outside "
                                "the profile): records 0 of 0, map nodes " +
                                std::to_string(notConverged) + " of 72, soundings 0 of 0";
      EXPECT_EQ(std::count(out.begin(), out.end(), count), 1) << result.out;
    }
  }
}

TEST(Maps, BatchProfilerErrorsEndTheJob) {
  struct Case {
    const char* name;
    std::string table;
    bool tecMap;
    std::string grids;
    const char* line;
  };
  const Case cases[] = {
      {"TEC map missing", kStationTable, false, "5 6 9 8", "  Errors INP2,OUT2:        1970"},
      {"fine count outside 2..101", kStationTable, true, "5 6 102 8", "  Errors INP2,OUT2:        1960"},
      {"coarse count outside 2..101", kStationTable, true, "1 6 9 8", "  Errors INP2,OUT2:        1960"},
      {"empty table", "", true, "5 6 9 8", "  Errors INP2,OUT2:        1940"},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    prepare(dir);
    dir.write("ion/I201703161200.dat", c.table);
    if (!c.tecMap) std::filesystem::remove(dir.path() / "tec/T201703161200.dat");
    dir.write("VPRF.INI", config(22, "0 0", c.grids));
    const RunResult result = dir.run();
    ASSERT_EQ(result.exitStatus, 0) << c.name << result.err;
    EXPECT_NE(result.out.find("\n" + std::string(c.line) + "\n"), std::string::npos)
        << c.name << "\n" << result.out;
    EXPECT_EQ(dir.read("grd/G201703161200.dat"), "") << c.name;
    // Nothing but the summary line reaches the report.
    EXPECT_EQ(splitLines(dir.read("VPRF.OUT")).size(), 1u) << c.name;
  }
}

TEST(Maps, GridFilesReadBackForTheSoundings) {
  WorkDir dir;
  prepare(dir);
  dir.write("VPRF.INI", config(22));
  ASSERT_EQ(dir.run().exitStatus, 0);
  // Layout A: seven integers, then latitude, longitude, height, one carried
  // value, the observed density and two carried values.
  dir.write("dmt/D201703161200.dat",
            "2017 3 16 12 0 30 0 50.0 5.0 600.0 1 5.0e4 0 0\n"
            "2017 3 16 12 1 0 0 55.0 25.0 900.0 2 1.0e4 0 0\n");
  dir.write("VPRF.INI", config(33, "-1 0"));
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("\n        1       0       2       0\n"), std::string::npos) << result.out;
  const auto out = splitLines(dir.read("dat/D201703161200.dat"));
  ASSERT_EQ(out.size(), 2u);
  const auto f = fields(out[0]);
  ASSERT_EQ(f.size(), 23u);
  EXPECT_EQ(f[0] + f[1] + f[2] + f[3] + f[4] + f[5] + f[6], "20170316120030  0");
  EXPECT_EQ(f[22], "  0.12300E+02");  // TEC from the map
}

TEST(Maps, TableForTheSoundingsButMapsWhenTheSwitchTruncatesToZero) {
  WorkDir dir;
  prepare(dir);
  dir.write("grd/G201703161200.dat",
            "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 40.0 700.0 300.0 15.0 99.0\n");
  dir.write("dmt/D201703161200.dat", "2017 3 16 12 0 0 0 50.0 5.0 600.0 1 5.0e4 0 0\n");
  // mapSwitch -0.5: input kind 3 reads the table (below zero), but the pass
  // takes its parameters from the maps (integer part 0), which no job built.
  dir.write("VPRF.INI", config(33, "-1 -0.5"));
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("\n        1       0       1       1\n"), std::string::npos) << result.out;
  const auto f = fields(splitLines(dir.read("dat/D201703161200.dat")).at(0));
  EXPECT_EQ(f[17], "  0.00000E+00");  // foF2 of the empty maps, not the table's 7
  // mapSwitch -1: the nearest station of the table.
  dir.write("VPRF.INI", config(33, "-1 -1"));
  ASSERT_EQ(dir.run().exitStatus, 0);
  const auto g = fields(splitLines(dir.read("dat/D201703161200.dat")).at(0));
  EXPECT_EQ(g[17], "  0.70000E+01");
}

}  // namespace
}  // namespace vprf::testing
