// Grid files written by the library: the row layouts, named or in the
// configuration file's notation, and the read-back of what was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vprf/grid.hpp>

#include "support/scratch_dir.hpp"

namespace vprf::testing {
namespace {

using Notation = GridRowLayout::Notation;

// Three longitudes, two latitudes: each row holds three values.
Grid threeByTwo() {
  return Grid{{-10.0, 0.0, 10.0}, {40.0, 50.0}, {{1.5, -2.25, 3.0, 4.0, 512.125, 6.0}}};
}

TEST(GridFileRows, NamedLayoutsWriteTheirNotationAndReadBack) {
  struct Case {
    GridRowLayout rows;
    const char* sameAs;  // the configuration file's notation of the layout
    const char* text;
  };
  const Case cases[] = {
      {{}, "(1x,25F8.2)",
       "DSAA\n"
       "     3    2\n"
       "    -10.000    10.000\n"
       "     40.000    50.000\n"
       "  -0.22500E+01  0.51212E+03\n"
       "     1.50   -2.25    3.00\n"
       "     4.00  512.12    6.00\n"},
      {{2, 11, 3, Notation::exponent}, "(1x,2E11.3)",
       "DSAA\n"
       "     3    2\n"
       "    -10.000    10.000\n"
       "     40.000    50.000\n"
       "  -0.22500E+01  0.51212E+03\n"
       "   0.150E+01 -0.225E+01\n"
       "   0.300E+01\n"
       "   0.400E+01  0.512E+03\n"
       "   0.600E+01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sameAs);
    const ScratchDir dir;
    writeGridFile(dir.name("named.dat"), threeByTwo(), c.rows);
    writeGridFile(dir.name("notation.dat"), threeByTwo(), c.sameAs);
    EXPECT_EQ(dir.read("named.dat"), c.text);
    EXPECT_EQ(dir.read("notation.dat"), c.text);
    const Grid back = readGridFile(dir.name("named.dat"));
    EXPECT_EQ(back.lon, threeByTwo().lon);
    EXPECT_EQ(back.lat, threeByTwo().lat);
    EXPECT_EQ(back.lonFirst, -10.0);
    EXPECT_EQ(back.latLast, 50.0);
    ASSERT_EQ(back.layers.size(), 1u);
  }
}

// Rows over two lines each, two grids in one file, blank lines after them:
// each grid ends on its last row's last line.
TEST(GridFileRows, GridEndLinesFollowTheRowsOverTheirLines) {
  const ScratchDir dir;
  writeGridFile(dir.name("one.dat"), threeByTwo(), GridRowLayout{2, 11, 3, Notation::exponent});
  const std::string grid = dir.read("one.dat");
  dir.write("two.dat", grid + grid + "\n  \n");
  EXPECT_EQ(gridEndLines(dir.name("one.dat")), (std::vector<std::size_t>{9}));
  EXPECT_EQ(gridEndLines(dir.name("two.dat")), (std::vector<std::size_t>{9, 18}));
}

TEST(GridFileRows, LayoutsOutsideTheirRangesAreRefused) {
  const GridRowLayout refused[] = {{0, 8, 2}, {1000, 8, 2}, {25, 0, 0}, {25, 100, 2},
                                   {25, 8, -1}, {25, 8, 8}};
  for (const GridRowLayout& rows : refused) {
    const ScratchDir dir;
    EXPECT_THROW(writeGridFile(dir.name("g.dat"), threeByTwo(), rows), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir.name("g.dat")));
  }
}

}  // namespace
}  // namespace vprf::testing
