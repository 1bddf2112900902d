// Block statistics and the six-grid stack, written and read back.
#include "batch/grid_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "batch/batch_input.hpp"
#include "support/scratch_dir.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;
using testing::splitLines;

// Quiet NaN marks a gap cell; every ordered comparison with it is false, which is how the
// statistics can step over it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The block bounds are inclusive, i from 2 to 4 and j from 3 to 5. The cells outside it hold 100,
// so they would show up at once as the maximum if they were read.
TEST(ComputeMapStats, BlockMinimumAndMaximumSkipNaNs) {
  GridArray z;
  z.values.assign(z.values.size(), 100.0);  // outside the block
  for (int i = 2; i <= 4; ++i)
    for (int j = 3; j <= 5; ++j) z(i, j) = i - j;
  z(3, 4) = kNaN;
  // The block holds i - j, running from 2 - 5 = -3 up to 4 - 3 = 1. The NaN at (3, 4) is inside
  // the block and changes neither bound.
  MapStats stats = computeMapStats(z, 2, 4, 3, 5);
  EXPECT_EQ(stats.minimum, -3.0);
  EXPECT_EQ(stats.maximum, 1.0);

  z(2, 3) = kNaN;  // the starting value: nothing replaces a NaN there
  stats = computeMapStats(z, 2, 4, 3, 5);
  EXPECT_TRUE(std::isnan(stats.minimum));
  EXPECT_TRUE(std::isnan(stats.maximum));
}

// Each test may change config before calling write. The grid axes are built from config only
// inside write, so the geometry matches whatever box and node counts the test has set.
struct StackFixture {
  RunConfig config;
  MapGeometry geometry;
  std::unique_ptr<MapLayers> layers = std::make_unique<MapLayers>();
  ScratchDir files;

  std::string write(const std::string& rowFormat) {
    // writeGridStack takes the header box and node counts from config and the axes, so
    // buildGridAxes has to run first.
    buildGridAxes(config, geometry);
    TextUnit output(10);
    output.open(files.name("stack.grd"));
    writeGridStack(output, Format::parse(rowFormat), config, geometry, *layers);
    // The writer leaves the unit closed, so the file is complete when it is read back on the next
    // line.
    EXPECT_FALSE(output.connected());
    return files.read("stack.grd");
  }
};

// The default configuration gives an 81 x 86 fine grid. The header lines hold the node counts,
// then x min and max, then y min and max, then z min and max.
TEST(WriteGridStack, DefaultBoxHeaderLines) {
  StackFixture f;
  // Every grid fills the whole kMaxNodes x kMaxNodes store, so the written rows can only be the
  // fine nx x ny corner of it.
  for (int k = 1; k <= 6; ++k) f.layers->layer(k).values.assign(kMaxNodes * kMaxNodes, 5.25);
  const auto lines = splitLines(f.write("(1x,25F8.2)"));
  // Each grid: 5 header lines and 86 rows of 81 values in four lines.
  ASSERT_EQ(lines.size(), 6u * (5 + 86 * 4));
  EXPECT_EQ(lines[0], "DSAA");
  EXPECT_EQ(lines[1], "    81   86");
  EXPECT_EQ(lines[2], "    -30.000    50.000");
  EXPECT_EQ(lines[3], "     30.000    72.500");
  EXPECT_EQ(lines[4], "   0.52500E+01  0.52500E+01");
  std::string fullLine = " ";
  for (int i = 0; i < 25; ++i) fullLine += "    5.25";
  EXPECT_EQ(lines[5], fullLine);
  // With 25 values per line, a row of 81 values takes 25 + 25 + 25 + 6. The fourth line of the
  // first row carries the last 6 values, after its own leading 1x space.
  EXPECT_EQ(lines[8], "     5.25    5.25    5.25    5.25    5.25    5.25");
  EXPECT_EQ(lines[5 + 86 * 4], "DSAA");
}

TEST(WriteGridStack, StackReadsBackRounded) {
  StackFixture f;
  f.config.fineNx = 30;
  f.config.fineNy = 12;
  f.config.mapXMin = -12.3456;
  f.config.mapXMax = 21.0;
  f.config.mapYMin = 35.0004;
  f.config.mapYMax = 61.5;
  for (int k = 1; k <= 6; ++k)
    for (int i = 1; i <= 30; ++i)
      for (int j = 1; j <= 12; ++j) f.layers->layer(k)(i, j) = 100.0 * k + i + j / 1000.0 + 0.0041;
  const auto lines = splitLines(f.write("(1x,25F8.2)"));
  ASSERT_EQ(lines.size(), 6u * (5 + 12 * 2));  // each row takes 25 + 5 values
  // The z range covers only the first grid. Its minimum is 100 + 1 + 0.001 + 0.0041 = 101.0051 and
  // its maximum is 100 + 30 + 0.012 + 0.0041 = 130.0161, both printed to five significant digits.
  EXPECT_EQ(lines[4], "   0.10101E+03  0.13002E+03");

  RunConfig read;  // fine 81 x 86 until the header replaces it
  MapGeometry geometry;
  auto layers = std::make_unique<MapLayers>();
  TextUnit input(12);
  input.open(f.files.name("stack.grd"));
  // A status of 0 means the read succeeded. The header then overwrites the node counts and the box
  // held in read.
  ASSERT_EQ(readGridStack(input, read, geometry, *layers), 0);
  EXPECT_EQ(read.fineNx, 30);
  EXPECT_EQ(read.fineNy, 12);
  // The box is written with three decimals, so -12.3456 comes back as -12.346 and 35.0004 comes
  // back as 35.0.
  EXPECT_EQ(read.mapXMin, -12.346);
  EXPECT_EQ(read.mapXMax, 21.0);
  EXPECT_EQ(read.mapYMin, 35.0);
  EXPECT_EQ(read.mapYMax, 61.5);
  for (int k = 1; k <= 6; ++k)
    for (int i = 1; i <= 30; ++i)
      for (int j = 1; j <= 12; ++j)
        ASSERT_EQ(layers->layer(k)(i, j), std::round(100.0 * (100.0 * k + i + j / 1000.0 + 0.0041)) / 100.0)
            << k << " " << i << " " << j;
}

TEST(WriteGridStack, RowFormatLongEnoughKeepsEachRowOnOneLine) {
  StackFixture f;
  const auto lines = splitLines(f.write("(1x,81F8.2)"));
  ASSERT_EQ(lines.size(), 6u * (5 + 86));
  // A single line holds the 1x space plus 81 fields of 8 characters, 649 characters in all.
  EXPECT_EQ(lines[5].size(), 1u + 81 * 8);
}

}  // namespace
}  // namespace vprf
