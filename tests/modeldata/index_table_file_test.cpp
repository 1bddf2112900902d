/*
 * Checks how the day-index loader fills an IndexTable from a text file of records, each holding
 * year, month and day followed by nine whole numbers, and what it reports through the count, the
 * status and the console. The load helper runs one loader call with its own UnitTable and collects
 * all three outputs, and planesOf reads back one day's nine planes for comparison. The tests cover
 * free layouts, malformed, truncated, empty, missing and duplicate input, dates outside the table,
 * and slash-ended records, and finish with direct lookups on the table.
 */
#include "modeldata/index_table_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

constexpr int kUnit = 13;
using Planes = std::array<std::int32_t, 9>;

// Planes are numbered 1 to 9 in the table but held at index p - 1 in the array.
Planes planesOf(const IndexTable& table, int year, int month, int day) {
  Planes planes{};
  for (int p = 1; p <= 9; ++p) planes[static_cast<std::size_t>(p - 1)] = table.value(year, month, day, p);
  return planes;
}

// Count and status start at -1 so that an output the loader leaves unwritten shows up in a
// comparison.
struct Loaded {
  std::int32_t status = -1;
  std::int32_t count = -1;
  std::string console;
};

// Each call gets a fresh UnitTable writing to its own stream; flushAll runs before the text is
// taken so that buffered messages are included.
Loaded load(const std::string& slot, IndexTable& table) {
  std::ostringstream console;
  UnitTable units(console);
  Loaded result;
  loadIndexTable(units, kUnit, slot, table, result.count, result.status);
  units.flushAll();
  result.console = console.str();
  return result;
}

// The nine planes of the 15 June 2018 record used across the tests; 705 is plane 9, the daily
// value.
const Planes kJune15{10, 13, 17, 20, 23, 27, 30, 33, 705};
const Planes kZero{};

TEST(IndexTableFile, RecordLayoutsLoadTheSameDay) {
  struct Case {
    const char* label;
    const char* content;
    std::int32_t count;
  };
  // Each layout holds the same June record: a record may run on to the next line, commas, tabs and
  // blanks all separate numbers, and text after the twelfth number is dropped, with reading
  // resuming on the following line.
  const Case cases[] = {
      {"one line", "2018 6 15 10 13 17 20 23 27 30 33 705\n", 1},
      {"date and values on two lines", "2018 6 15\n10 13 17 20 23 27 30 33 705\n", 1},
      {"commas, tabs and a note", "2018,6,15\t10 13 17 20 23 27 30 33 705 quiet day\n", 1},
      {"thirteenth number ignored, next record on the next line",
       "2018 6 15 10 13 17 20 23 27 30 33 705 999\n2017 1 2 1 2 3 4 5 6 7 8 9\n", 2},
      {"CRLF line ends and no final line feed", "2018 6 15 10 13 17 20\r\n23 27 30 33 705", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    IndexTable table;
    const auto r = load(ScratchDir::slot(dir.write("VPRF.SFK", c.content)), table);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(planesOf(table, 2018, 6, 15), kJune15);
    // The neighbouring days, and the same date a year earlier, stay zero, which shows the record
    // landed in exactly one slot.
    EXPECT_EQ(planesOf(table, 2018, 6, 14), kZero);
    EXPECT_EQ(planesOf(table, 2018, 6, 16), kZero);
    EXPECT_EQ(planesOf(table, 2017, 6, 15), kZero);
  }
}

// The 70.5 in the third record is not a whole number, so the load ends there, still with status 0
// and two records counted; the fourth record is never read even though it is valid.
TEST(IndexTableFile, MalformedRecordEndsTheLoadWithStatusZero) {
  ScratchDir dir;
  IndexTable table;
  const auto r = load(ScratchDir::slot(dir.write("VPRF.SFK",
                                                 "2017 1 1 1 2 3 4 5 6 7 8 9\n"
                                                 "2017 1 2 1 2 3 4 5 6 7 8 9\n"
                                                 "2017 1 3 1 2 3 4 70.5 6 7 8 9\n"
                                                 "2017 1 4 1 2 3 4 5 6 7 8 9\n")),
                      table);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(table.value(2017, 1, 2, 9), 9);
  EXPECT_EQ(planesOf(table, 2017, 1, 3), kZero);
  EXPECT_EQ(planesOf(table, 2017, 1, 4), kZero);
}

TEST(IndexTableFile, RecordCutShortAtTheEndOfTheFileIsNotStored) {
  ScratchDir dir;
  IndexTable table;
  const auto r =
      load(ScratchDir::slot(dir.write("VPRF.SFK", "2017 1 1 1 2 3 4 5 6 7 8 9\n2017 1 2 1 2 3\n")),
           table);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(planesOf(table, 2017, 1, 2), kZero);
}

TEST(IndexTableFile, EmptyFileLoadsNothing) {
  ScratchDir dir;
  IndexTable table;
  // The table is filled beforehand to show that loading clears it even when the file holds no
  // records.
  table.store(2018, 6, 15, kJune15);
  const auto r = load(ScratchDir::slot(dir.write("VPRF.SFK", "")), table);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(planesOf(table, 2018, 6, 15), kZero);
}

TEST(IndexTableFile, MissingFileIsReportedAndLeavesTheTableCleared) {
  ScratchDir dir;
  IndexTable table;
  table.store(2018, 6, 15, kJune15);
  const std::string slot = ScratchDir::slot(dir.name("VPRF.SFK"));
  std::ostringstream console;
  UnitTable units(console);
  // Count starts at 77 to show that a missing file leaves it untouched, while status becomes 1000
  // and the table is still cleared.
  std::int32_t count = 77;
  std::int32_t status = -1;
  loadIndexTable(units, kUnit, slot, table, count, status);
  units.flushAll();
  EXPECT_EQ(status, 1000);
  EXPECT_EQ(count, 77);
  // The message repeats the whole padded slot between a leading blank and " NOT EXISTS ".
  EXPECT_EQ(console.str(), " " + slot + " NOT EXISTS \n");
  EXPECT_EQ(planesOf(table, 2018, 6, 15), kZero);
}

// Both records for the same date are counted, and the later one's values are what the table keeps.
TEST(IndexTableFile, LaterRecordForTheSameDateOverwritesAndBothCount) {
  ScratchDir dir;
  IndexTable table;
  const auto r = load(ScratchDir::slot(dir.write("VPRF.SFK",
                                                 "2018 6 15 1 1 1 1 1 1 1 1 1\n"
                                                 "2018 6 15 10 13 17 20 23 27 30 33 705\n")),
                      table);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(planesOf(table, 2018, 6, 15), kJune15);
}

// Dates outside the table are skipped, not counted, and the loop goes on;
// every year from 1900 to 2199 has its slots.
TEST(IndexTableFile, DatesOutsideTheTableAreSkipped) {
  ScratchDir dir;
  IndexTable table;
  const auto r = load(ScratchDir::slot(dir.write("VPRF.SFK",
                                                 "1900 1 1 1 1 1 1 1 1 1 1 101\n"
                                                 "1899 12 31 2 2 2 2 2 2 2 2 102\n"
                                                 "2200 1 1 3 3 3 3 3 3 3 3 103\n"
                                                 "2018 13 1 4 4 4 4 4 4 4 4 104\n"
                                                 "2018 0 1 5 5 5 5 5 5 5 5 105\n"
                                                 "2018 1 0 6 6 6 6 6 6 6 6 106\n"
                                                 "2018 1 32 7 7 7 7 7 7 7 7 107\n"
                                                 "2199 12 31 8 8 8 8 8 8 8 8 108\n"
                                                 "2018 2 31 9 9 9 9 9 9 9 9 109\n")),
                      table);
  EXPECT_EQ(r.status, 0);
  // Three records fall inside the table: 1900-01-01, 2199-12-31 and 2018-02-31; the other six are
  // skipped and not counted.
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(table.value(1900, 1, 1, 9), 101);
  EXPECT_EQ(table.value(2199, 12, 31, 9), 108);
  EXPECT_EQ(table.value(2018, 2, 31, 9), 109);  // calendar validity is not checked
  EXPECT_EQ(table.value(1899, 12, 31, 9), 0);
  EXPECT_EQ(table.value(2200, 1, 1, 9), 0);
  EXPECT_EQ(table.value(2018, 13, 1, 9), 0);
  EXPECT_EQ(table.value(2018, 1, 32, 9), 0);
}

// A record cut short by a slash keeps, in the items it does not reach, what
// the previous record (stored or skipped) left there; before any record they
// are 0.
TEST(IndexTableFile, SlashKeepsTheValuesOfThePreviousRecord) {
  // Four records are stored, since 2300 is out of range; 2018-06-16 inherits the June 15 planes,
  // while 2018-06-17 keeps the 2300 record's values except plane 2, where the empty item between
  // the two commas leaves plane 1 at 1 and 50 fills plane 2.
  ScratchDir dir;
  IndexTable table;
  const auto r = load(ScratchDir::slot(dir.write("VPRF.SFK",
                                                 "2017 1 1 /\n"
                                                 "2018 6 15 10 13 17 20 23 27 30 33 705\n"
                                                 "2018 6 16 / the rest is skipped 1 2 3\n"
                                                 "2300 1 1 1 2 3 4 5 6 7 8 9\n"
                                                 "2018 6 17 ,, 50 / \n")),
                      table);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(planesOf(table, 2017, 1, 1), kZero);
  EXPECT_EQ(planesOf(table, 2018, 6, 16), kJune15);
  EXPECT_EQ(planesOf(table, 2018, 6, 17), (Planes{1, 50, 3, 4, 5, 6, 7, 8, 9}));
}

// Plane numbers outside 1 to 9 and day numbers outside the table read 0 instead of failing, and
// store reports a rejected date by returning false.
TEST(IndexTable, LookupOutsideTheTableReadsZero) {
  IndexTable table;
  EXPECT_TRUE(table.store(2018, 6, 15, kJune15));
  EXPECT_FALSE(table.store(2018, 6, 0, kJune15));
  EXPECT_EQ(table.value(2018, 6, 15, 1), 10);
  EXPECT_EQ(table.value(2018, 6, 15, 0), 0);
  EXPECT_EQ(table.value(2018, 6, 15, 10), 0);
  EXPECT_EQ(table.value(2018, 6, -15, 1), 0);
  // Only the stored day is held; its neighbours read 0 without a record.
  EXPECT_TRUE(table.holds(2018, 6, 15));
  EXPECT_FALSE(table.holds(2018, 6, 16));
  EXPECT_FALSE(table.holds(2018, 6, -15));
  // Clearing empties every slot, so the stored day then reads 0 and is no longer held.
  table.clear();
  EXPECT_EQ(table.value(2018, 6, 15, 9), 0);
  EXPECT_FALSE(table.holds(2018, 6, 15));
}

}  // namespace
}  // namespace vprf
