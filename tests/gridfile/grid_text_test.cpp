// Block statistics, the six-grid stack written and read back, the node
// axes and the preparation's TEC map text.
#include "gridfile/grid_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <array>
#include <vector>

#include "gridfile/grid_axes.hpp"
#include "support/scratch_dir.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;
using testing::splitLines;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ComputeMapStats, BlockMinimumAndMaximumSkipNaNs) {
  GridArray z;
  z.values.assign(z.values.size(), 100.0);  // outside the block
  for (int i = 2; i <= 4; ++i)
    for (int j = 3; j <= 5; ++j) z(i, j) = i - j;
  z(3, 4) = kNaN;
  MapStats stats = computeMapStats(z, 2, 4, 3, 5);
  EXPECT_EQ(stats.minimum, -3.0);
  EXPECT_EQ(stats.maximum, 1.0);

  z(2, 3) = kNaN;  // the starting value: nothing replaces a NaN there
  stats = computeMapStats(z, 2, 4, 3, 5);
  EXPECT_TRUE(std::isnan(stats.minimum));
  EXPECT_TRUE(std::isnan(stats.maximum));
}

using Layers = std::array<GridArray, kStackLayerCount>;

struct StackFixture {
  GridBox box{81, 86, -30.0, 50.0, 30.0, 72.5};  // the program's default fine grid
  std::unique_ptr<Layers> layers = std::make_unique<Layers>();
  ScratchDir files;

  std::string write(const std::string& rowFormat) {
    TextUnit output(10);
    output.open(files.name("stack.grd"));
    writeStackGrids(output, Format::parse(rowFormat), box, *layers);
    EXPECT_TRUE(output.connected());
    output.close();
    return files.read("stack.grd");
  }
};

TEST(WriteStackGrids, DefaultBoxHeaderLines) {
  StackFixture f;
  for (GridArray& layer : *f.layers) layer.values.assign(kMaxNodes * kMaxNodes, 5.25);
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
  EXPECT_EQ(lines[8], "     5.25    5.25    5.25    5.25    5.25    5.25");
  EXPECT_EQ(lines[5 + 86 * 4], "DSAA");
}

TEST(WriteStackGrids, StackReadsBackRounded) {
  StackFixture f;
  f.box = GridBox{30, 12, -12.3456, 21.0, 35.0004, 61.5};
  for (int k = 1; k <= 6; ++k)
    for (int i = 1; i <= 30; ++i)
      for (int j = 1; j <= 12; ++j) (*f.layers)[k - 1](i, j) = 100.0 * k + i + j / 1000.0 + 0.0041;
  const auto lines = splitLines(f.write("(1x,25F8.2)"));
  ASSERT_EQ(lines.size(), 6u * (5 + 12 * 2));  // each row takes 25 + 5 values
  EXPECT_EQ(lines[4], "   0.10101E+03  0.13002E+03");

  GridBox read{81, 86, -30.0, 50.0, 30.0, 72.5};  // until the header replaces it
  auto layers = std::make_unique<Layers>();
  TextUnit input(12);
  input.open(f.files.name("stack.grd"));
  ASSERT_TRUE(readStackGrids(input, read, *layers));
  EXPECT_EQ(read.nx, 30);
  EXPECT_EQ(read.ny, 12);
  EXPECT_EQ(read.xFirst, -12.346);
  EXPECT_EQ(read.xLast, 21.0);
  EXPECT_EQ(read.yFirst, 35.0);
  EXPECT_EQ(read.yLast, 61.5);
  for (int k = 1; k <= 6; ++k)
    for (int i = 1; i <= 30; ++i)
      for (int j = 1; j <= 12; ++j)
        ASSERT_EQ((*layers)[k - 1](i, j), std::round(100.0 * (100.0 * k + i + j / 1000.0 + 0.0041)) / 100.0)
            << k << " " << i << " " << j;
}

TEST(WriteStackGrids, RowFormatLongEnoughKeepsEachRowOnOneLine) {
  StackFixture f;
  const auto lines = splitLines(f.write("(1x,81F8.2)"));
  ASSERT_EQ(lines.size(), 6u * (5 + 86));
  EXPECT_EQ(lines[5].size(), 1u + 81 * 8);
}

// The nodes the program computes with and the decimal names of the same
// nodes, from one header box.
TEST(GridAxes, NodesInSinglePrecisionFractionsNamesAsShortDecimals) {
  const std::vector<double> nodes = nodeAxis(-30.0, 50.0, 81);
  const std::vector<double> names = decimalAxis(-30.0, 50.0, 81);
  ASSERT_EQ(nodes.size(), 81u);
  ASSERT_EQ(names.size(), 81u);
  EXPECT_EQ(nodes[1], -28.99999998509884);  // 1/80 rounded up in single precision
  EXPECT_EQ(names[1], -29.0);
  EXPECT_EQ(nodes[2], -27.999999970197678);
  EXPECT_EQ(names[2], -28.0);
  EXPECT_EQ(names[30], 0.0);
  EXPECT_EQ(nodes.front(), names.front());
  EXPECT_EQ(nodes.back(), names.back());
  EXPECT_EQ(decimalAxis(0.1, 0.5, 5), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5}));

  std::array<double, 3> axis{7.0, 7.0, 7.0};  // more nodes than room: the first ones stored
  fillNodeAxis(axis, 5, 0.0, 4.0);
  EXPECT_EQ(axis, (std::array<double, 3>{0.0, 1.0, 2.0}));
  fillNodeAxis(axis, 0, 9.0, 9.0);  // no nodes: unchanged
  EXPECT_EQ(axis, (std::array<double, 3>{0.0, 1.0, 2.0}));
}

// The TEC map of the preparation: C's exponent notation in the value
// range, whole tenths sixteen a line, each row on lines of its own.
TEST(TecMapText, HeaderAndRowsOfSixteen) {
  std::vector<long> tenths(18 * 2);
  for (std::size_t k = 0; k < tenths.size(); ++k) tenths[k] = static_cast<long>(k) * 10 - 5;
  const std::string text = tecMapText(GridBox{18, 2, -32.5, 10.0, 35.0, 37.5}, tenths);
  EXPECT_EQ(text,
            "DSAA\n"
            "    18    2\n"
            "    -32.500    10.000\n"
            "     35.000    37.500\n"
            "  -5.00000E+00  3.45000E+02\n"
            "    -5     5    15    25    35    45    55    65    75    85    95   105   115   125   135   145\n"
            "   155   165\n"
            "   175   185   195   205   215   225   235   245   255   265   275   285   295   305   315   325\n"
            "   335   345\n");
}

}  // namespace
}  // namespace vprf
