// Station tables and grid stacks read from the job input, and the map axes.
#include "batch/batch_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

// Builds every axis from the default RunConfig. A fine step is -30 + i × 80 × float(1/80). Because
// 1/80 is not exact in single precision, node 1 is -28.99999998509884 rather than -29. On the
// coarse axis, 80/16 is exact, so node 1 is -25.
TEST(BuildGridAxes, FractionsAreFormedInSinglePrecision) {
  RunConfig config;  // box [-30, 50] x [30, 72.5], coarse 17 x 18, fine 81 x 86
  MapGeometry geometry;
  buildGridAxes(config, geometry);
  EXPECT_EQ(geometry.xFine[1], -28.99999998509884);  // 1/80 rounded up in single precision
  EXPECT_EQ(geometry.xCoarse[1], -25.0);             // 1/16 is exact
  EXPECT_EQ(geometry.xFine[0], -30.0);
  // The end nodes come out exact despite the single-precision fraction.
  EXPECT_EQ(geometry.xFine[80], 50.0);
  // Index 17 is the 18th, and last, coarse node, and index 85 is the 86th fine node. Both equal
  // the box's top, 72.5.
  EXPECT_EQ(geometry.yCoarse[17], 72.5);
  EXPECT_EQ(geometry.yFine[85], 72.5);
}

// A node count of zero or below leaves only that axis's array as it was.
TEST(BuildGridAxes, AxisWithoutNodesIsLeftUnchanged) {
  RunConfig config;
  config.coarseNx = 0;
  config.fineNy = -3;
  MapGeometry geometry;
  geometry.xCoarse.fill(7.0);
  geometry.yFine.fill(8.0);
  buildGridAxes(config, geometry);
  EXPECT_EQ(geometry.xCoarse[0], 7.0);
  EXPECT_EQ(geometry.yFine[5], 8.0);
  // The coarse y axis still has 18 nodes over 30..72.5, a step of 42.5/17 = 2.5, so node 1 is
  // 32.5. The check is only near because the fraction is formed in single precision.
  EXPECT_NEAR(geometry.yCoarse[1], 32.5, 1e-6);  // the other axes are built
}

// Each read writes the text to a scratch file and opens it on unit 12. It then replaces the table
// with a fresh one and resets the stamp, so one test can read several times.
class ReadBatchTableTest : public ::testing::Test {
 public:
  // Reads a whole table of valueCount values from the text.
  void read(const std::string& text, int valueCount, double mapSwitch = 0.0) {
    TextUnit input(12);
    input.open(files.write("table.dat", text));
    table = std::make_unique<BatchTable>();
    stamp = DateStamp{};
    readBatchTable(input, valueCount, mapSwitch, *table, stamp);
  }
  // Value v of row r as the table file numbers a row's values, then 10 the
  // UT hour and 11 the days.
  double value(int r, int v) const {
    // Member pointers listed in the file's value order, so value(r, 1) is the magnetic latitude
    // and value(r, 11) is the days.
    constexpr double BatchRow::* fields[] = {
        &BatchRow::magneticLatitude, &BatchRow::latitude, &BatchRow::longitude, &BatchRow::foF2,
        &BatchRow::hmF2,             &BatchRow::hs,       &BatchRow::tH,        &BatchRow::hp,
        &BatchRow::tec,              &BatchRow::utHour,   &BatchRow::days};
    // r is a one-based row number for row(), and v is one-based, which is why v - 1 indexes the
    // list.
    return table->row(r).*fields[v - 1];
  }

  ScratchDir files;
  std::unique_ptr<BatchTable> table;
  DateStamp stamp;
};

TEST_F(ReadBatchTableTest, RowsOverSeveralLinesAndExtraValues) {
  // Three records follow: one on a single line, one spread over three lines, and one with two
  // extra reals and a word after its nine values.
  read("2000 1 2 6 0 -100 50.1 10.5 6.2 280 1 2 3 15.5\n"
       "2000 1 2 6 30\n"
       "-100 48.0 2.3 5.9 270\n"
       "4 5 6 14.0\n"
       "2000 1 3 12 0 -100 45 7 5.1 250 7 8 9 11.0 99.0 98.0 a note\n",
       9);
  ASSERT_EQ(table->count, 3);
  EXPECT_EQ(value(1, 2), 50.1);
  EXPECT_EQ(value(1, 9), 15.5);
  EXPECT_EQ(value(2, 3), 2.3);   // row over three lines
  EXPECT_EQ(value(2, 9), 14.0);
  EXPECT_EQ(value(3, 9), 11.0);  // the two extra reals and the note are skipped
  // UT hour and days since 2000-01-01 00:00.
  EXPECT_EQ(value(1, 10), 6.0);
  // Days since 2000-01-01 00:00: Jan 2, 06:00 is 1 + 6/24 = 1.25. Likewise, Jan 3, 12:00 is 2 +
  // 12/24 = 2.5.
  EXPECT_EQ(value(1, 11), 1.25);
  EXPECT_EQ(value(2, 10), 6.5);
  EXPECT_EQ(value(3, 11), 2.5);
  // stamps is indexed from 0, so stamps[1] is the second record, dated 06:30.
  EXPECT_EQ((table->stamps[1]), (RowStamp{2000, 1, 2, 6, 30}));
}

// The second record has its date but only 4 of its 9 values, so it is not counted.
TEST_F(ReadBatchTableTest, IncompleteLastRowIsDropped) {
  read("2000 1 2 6 0 -100 50 10 6 280 1 2 3 15\n"
       "2017 3 15 12 30 -100 45 7 5\n",
       9);
  EXPECT_EQ(table->count, 1);
  // The stamp holds the integers of the last record read.
  EXPECT_EQ(stamp.year, 2017);
  EXPECT_EQ(stamp.minute, 30);
}

// Only the year and month of the second record are read. The day keeps the first row's 2, so the
// stamp's fields are overwritten one at a time as they are read.
TEST_F(ReadBatchTableTest, StampKeepsTheIntegersReadBeforeTheEnd) {
  read("2000 1 2 6 0 -100 50 10 6 280 1 2 3 15\n2017 3\n", 9);
  EXPECT_EQ(table->count, 1);
  EXPECT_EQ(stamp.year, 2017);
  EXPECT_EQ(stamp.month, 3);
  EXPECT_EQ(stamp.day, 2);  // from the first row
}

// A bad record stops the reading. The valid record after it is never reached, so each case counts
// only the first row.
TEST_F(ReadBatchTableTest, UnreadableValueOrInvalidDateEndsTheTable) {
  const char* cases[] = {
      "2000 1 2 6 0 -100 50 10 abc 280 1 2 3 15\n",  // unreadable value
      "2000 13 2 6 0 -100 50 10 6 280 1 2 3 15\n",   // month 13
      "2000 1 2 24 0 -100 50 10 6 280 1 2 3 15\n",   // hour 24
      "2000 1 2 6 60 -100 50 10 6 280 1 2 3 15\n",   // minute 60
  };
  for (const char* bad : cases) {
    read(std::string("2000 1 2 6 0 -100 50 10 6 280 1 2 3 15\n") + bad +
             "2000 1 2 7 0 -100 50 10 6 280 1 2 3 15\n",
         9);
    EXPECT_EQ(table->count, 1) << bad;
  }
}

TEST_F(ReadBatchTableTest, TenthValueReplacesTheTecOnlyForMapSwitchMinusTwo) {
  const std::string row = "2000 1 2 6 0 -100 50 10 6 280 1 2 3 15.0 33.0\n";
  struct Case {
    double mapSwitch;
    double tec;
  };
  for (const Case c : {Case{-2.0, 33.0}, Case{-5.0, 33.0}, Case{-1.0, 15.0}, Case{-1.99, 15.0}}) {
    read(row, 10, c.mapSwitch);
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(value(1, 9), c.tec) << c.mapSwitch;
    // Value 10 in the row's numbering is the UT hour, 6.0, whatever the tenth number read was.
    EXPECT_EQ(value(1, 10), 6.0) << c.mapSwitch;  // the tenth value itself is replaced by the UT hour
  }
}

// Fills the table exactly to capacity, then adds one more row whose last value, 99, marks it.
TEST_F(ReadBatchTableTest, StopsAtTheTableCapacity) {
  std::string text;
  for (int r = 0; r < BatchTable::capacity; ++r) text += "2000 1 2 6 0 -100 50 10 6 280 1 2 3 15\n";
  text += "2000 1 2 6 0 -100 50 10 6 280 1 2 3 99\n";  // beyond the capacity
  TextUnit input(12);
  input.open(files.write("long.dat", text));
  auto big = std::make_unique<BatchTable>();
  readBatchTable(input, 9, 0.0, *big, stamp);
  EXPECT_EQ(big->count, BatchTable::capacity);
  // The next row is still unread.
  std::array<double, 9> rest{};
  // Reads the next record directly as 5 integers and 9 reals, 14 targets in all. Getting 99 back
  // shows that the table read left the extra row unconsumed.
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  std::vector<ListTarget> targets{&year, &month, &day, &hour, &minute};
  for (double& v : rest) targets.push_back(&v);
  ASSERT_TRUE(readList(input, std::span<const ListTarget>(targets.data(), 14), true, true).ok());
  EXPECT_EQ(rest[8], 99.0);
}

// A grid file of one layer: header and rows, values v(i, j) = 10 i + j.
std::string gridText(int nx, int ny, const std::string& box) {
  // Header lines: "DSAA", the node counts, the x and y ranges from box, and a "0 1" line. After
  // these come ny rows of nx values.
  std::string text = "DSAA\n " + std::to_string(nx) + " " + std::to_string(ny) + "\n" + box + "\n0 1\n";
  for (int j = 1; j <= ny; ++j) {
    // A line break after every fourth value makes rows longer than four wrap. The extra newline
    // ends each row.
    for (int i = 1; i <= nx; ++i) text += std::to_string(10 * i + j) + (i % 4 == 0 ? "\n" : " ");
    text += "\n";
  }
  return text;
}

// Six layers of 6 × 3 nodes. The first header replaces the box and the fine counts in config, and
// the fine axes are rebuilt from them.
TEST(ReadGridStack, HeaderReplacesBoxAndFineCountsAndRowsMayWrap) {
  ScratchDir files;
  std::string stack;
  for (int k = 0; k < 6; ++k) stack += gridText(6, 3, "-10 15\n40.5 55");
  TextUnit input(12);
  input.open(files.write("stack.grd", stack));
  RunConfig config;  // fine 81 x 86
  MapGeometry geometry;
  auto layers = std::make_unique<MapLayers>();
  ASSERT_EQ(readGridStack(input, config, geometry, *layers), 0);
  EXPECT_EQ(config.fineNx, 6);
  EXPECT_EQ(config.fineNy, 3);
  EXPECT_EQ(config.mapXMin, -10.0);
  EXPECT_EQ(config.mapXMax, 15.0);
  EXPECT_EQ(config.mapYMin, 40.5);
  EXPECT_EQ(config.mapYMax, 55.0);
  // The last x node is the box's right edge, 15. y node 1 is 40.5 + (55 - 40.5)/2 = 47.75.
  EXPECT_EQ(geometry.xFine[5], 15.0);
  EXPECT_EQ(geometry.yFine[1], 47.75);
  // Every node of every layer must hold 10i + j, whatever line its value was written on.
  for (int k = 1; k <= 6; ++k)
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 3; ++j) ASSERT_EQ(layers->layer(k)(i, j), 10 * i + j) << k << i << j;
}

// Counts of 1, 102 and 0 are refused with nodeCountOutOfRange. The config keeps its defaults, fine
// 81 and box left edge -30, so a refused header changes nothing.
TEST(ReadGridStack, RejectsNodeCountsOutsideTwoToOneHundredOne) {
  ScratchDir files;
  for (const std::string counts : {"1 5", "5 102", "0 0"}) {
    TextUnit input(12);
    input.open(files.write("bad.grd", "DSAA\n" + counts + "\n0 10\n0 10\n0 1\n"));
    RunConfig config;
    MapGeometry geometry;
    auto layers = std::make_unique<MapLayers>();
    EXPECT_EQ(readGridStack(input, config, geometry, *layers), nodeCountOutOfRange) << counts;
    EXPECT_EQ(config.fineNx, 81);
    EXPECT_EQ(config.mapXMin, -30.0);
  }
}

// Two layers where six are needed, and a second layer with the non-number "x", both throw
// FatalError instead of returning a status.
TEST(ReadGridStack, ShortOrMalformedStackIsFatal) {
  ScratchDir files;
  const std::string one = gridText(3, 2, "0 10\n0 10");
  for (const std::string& text : {one + one, one + "DSAA\n3 2\n0 10\n0 10\n0 1\n11 21 x\n"}) {
    TextUnit input(12);
    input.open(files.write("short.grd", text));
    RunConfig config;
    MapGeometry geometry;
    auto layers = std::make_unique<MapLayers>();
    EXPECT_THROW(readGridStack(input, config, geometry, *layers), FatalError);
  }
}

}  // namespace
}  // namespace vprf
