// The program at the limits of its tables, end to end: a term model of 8192
// terms with a latitude map of 41 x 41 nodes; coarse and fine grids of
// 101 x 101 nodes with a TEC map of 101 x 101 nodes, the grid stack read back for soundings at its corners,
// and a sounding table of 30000 rows. Under AddressSanitizer these show that
// every table is used up to its last element and no further.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/run_fixture.hpp"

namespace vprf::testing {
namespace {

// 8192 terms spread over five basis values on each input axis; only the
// first term, the constant, has a coefficient, so the model stays the
// constant 6. Returns the file and its largest index sum.
std::pair<std::string, int> fullTermModel() {
  std::string text =
      "0 12 -1 1\n0 24 -1 1\n-90 90 -1 1\n-50 50 -1 1\n-1 1 -1 1\n-1 1 -1 1\n0 1 0 1\n";
  for (int axis = 1; axis <= 6; ++axis) text += "0 1 5\n";
  text += "0 0 30\n";
  int largest = 0;
  for (int t = 1; t <= 8192; ++t) {
    text += std::to_string(t);
    int rest = t - 1, sum = 0;
    for (int axis = 1; axis <= 6; ++axis) {
      const int index = rest % 5 + 1;
      rest /= 5;
      sum += index;
      text += " " + std::to_string(index);
    }
    largest = std::max(largest, sum);
    text += t == 1 ? " 6.0\n" : " 0\n";
  }
  return {text, largest};
}

// A DSAA grid of nx x ny nodes over the box, rows of at most 25 values;
// node (i, j) holds value(i, j).
template <typename Value>
std::string dsaa(int nx, int ny, const std::string& box, Value value) {
  std::string text = "DSAA\n" + std::to_string(nx) + " " + std::to_string(ny) + "\n" + box + "\n0 1\n";
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      text += " " + std::to_string(value(i, j));
      if (i % 25 == 0 || i == nx) text += "\n";
    }
  }
  return text;
}

std::string config(int runMode, const std::string& switches) {
  return configText("1e-16 2.2 2.5 0.05 0.01 1.5 1.0 " + switches + " 50 0 " +
                        std::to_string(runMode) + " 0",
                    kDefaultGroup2, "101 101 101 101");
}

TEST(Capacity, TermModelOf8192TermsAndLatitudeMapOf41By41Nodes) {
  WorkDir dir;
  dir.writeConstantModels();
  const auto [termModel, largestIndexSum] = fullTermModel();
  dir.write("VPRF.CF6", termModel);
  // Magnetic latitude 0.9 x latitude on 41 x 41 nodes.
  dir.write("VPRF.LAT", dsaa(41, 41, "-180 180\n-90 90", [](int, int j) { return 0.9 * (-90.0 + 4.5 * (j - 1)); }));
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  // Records at the first and the last node of the map.
  dir.write("tid/I201703151200.dat",
            "2017 3 15 12 0 -90.0 -180.0 7.0 280.0 0 15.0 0\n"
            "2017 3 15 12 0 90.0 180.0 7.0 280.0 0 15.0 0\n");
  dir.write("tec/T201703151200.dat", "");
  dir.makeDir("ion");
  dir.write("VPRF.INI", config(0, "0 0"));
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(result.out);
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[4], "           0 VPRF.LAT");
  char status[40];
  std::snprintf(status, sizeof status, " %11d VPRF.CF6", largestIndexSum - 30);
  EXPECT_EQ(out[5], status);
  EXPECT_EQ(out[6], "        1       2       0       2") << result.out;
  const auto lines = splitLines(dir.read("ion/I201703151200.dat"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(17, 6), "-81.00");  // magnetic latitude of the first node
  EXPECT_EQ(lines[1].substr(17, 6), " 81.00");  // and of the last
}

TEST(Capacity, MapsOf101By101NodesAndReadBack) {
  WorkDir dir;
  dir.writeConstantModels();
  dir.write("VPRF.INP", "tec/T201703161200.dat\n");
  // 200 stations on a 20 x 10 raster over the map box.
  std::string table;
  for (int k = 0; k < 200; ++k) {
    const double lon = -30.0 + 80.0 * (k % 20) / 19.0;
    const double lat = 30.0 + 42.5 * (k / 20) / 9.0;
    table += "2017 3 16 12 0 -100 " + std::to_string(lat) + " " + std::to_string(lon) + " " +
             std::to_string(6.0 + 0.01 * (k % 100)) + " 280 0 0 0 15\n";
  }
  dir.write("ion/I201703161200.dat", table);
  dir.write("tec/T201703161200.dat",
            dsaa(101, 101, "-30 50\n30 72.5", [](int i, int j) { return 100 + i + j; }));
  dir.makeDir("grd");
  dir.makeDir("dat");
  dir.write("VPRF.INI", config(22, "0 0"));

  const RunResult maps = dir.run();
  ASSERT_EQ(maps.exitStatus, 0) << maps.err;
  EXPECT_NE(maps.out.find("\n        1       0       0     200\n"), std::string::npos) << maps.out;
  const auto grid = splitLines(dir.read("grd/G201703161200.dat"));
  // Six grids of five header lines and 101 rows of five lines (25 values a line).
  ASSERT_EQ(grid.size(), 6u * (5u + 101u * 5u));
  EXPECT_EQ(grid[1], "   101  101");
  // The last TEC node: (100 + 101 + 101) tenths.
  EXPECT_EQ(grid.back(), "    30.20");

  // The stack read back; soundings at the first and the last node.
  dir.write("dmt/D201703161200.dat",
            "2017 3 16 12 0 0 0 30.0 -30.0 600.0 1 5.0e4 0 0\n"
            "2017 3 16 12 0 0 0 72.5 50.0 600.0 1 5.0e4 0 0\n");
  dir.write("VPRF.INI", config(33, "-1 0"));
  const RunResult soundings = dir.run();
  ASSERT_EQ(soundings.exitStatus, 0) << soundings.err;
  EXPECT_NE(soundings.out.find("\n        1       0       2       0\n"), std::string::npos)
      << soundings.out;
  EXPECT_EQ(splitLines(dir.read("dat/D201703161200.dat")).size(), 2u);
}

TEST(Capacity, SoundingTableOf30000Rows) {
  WorkDir dir;
  dir.writeConstantModels();
  dir.write("VPRF.INP", "tec/T201703161200.dat\n");
  std::string table;
  for (int k = 0; k < 30000; ++k) {
    table += "2017 3 16 " + std::to_string(k % 24) + " 0 -100 " + std::to_string(30 + k % 40) + " " +
             std::to_string(-30 + k % 80) + " 7 280 40 700 300 15 99\n";
  }
  dir.write("grd/G201703161200.dat", table);
  // A sounding at the place of every 80th row.
  dir.write("dmt/D201703161200.dat", "2017 3 16 23 0 0 0 69.0 49.0 600.0 1 5.0e4 0 0\n");
  dir.makeDir("dat");
  dir.write("VPRF.INI", config(33, "-1 -1"));
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("\n        1       0       1   30000\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vprf::testing
