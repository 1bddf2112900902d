// The public daily index file and the daily index file made from it.
#include "realdata/index_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/time.hpp>

#include "modeldata/index_table_file.hpp"
#include "realdata/fixtures.hpp"
#include "support/fixture_text.hpp"
#include "support/scratch_dir.hpp"
#include "textio/text_unit.hpp"

namespace vprf::testing {
namespace {

double at(int year, int month, int day, int hour) {
  return secondsSince2000(CivilTime{year, month, day, hour, 0, 0.0});
}

// The week's days in full become lines in tenths (10 Kp, 10 F10.7obs); the
// missing day, the day without F10.7 and the day without its last Kp are
// named, as are the span's days before and after the week. vprf's own
// loader reads the result.
TEST(IndexFile, AWeekBecomesTheDailyFileOfTheSpan) {
  const std::vector<IndexDay> days = parseIndexDays(smallIndexFile(), "Kp.txt");
  ASSERT_EQ(days.size(), 6u);
  const DailyIndexFile file = dailyIndexFile(days, at(2020, 1, 4, 12), at(2020, 1, 12, 0));
  EXPECT_EQ(file.text,
            "2020  1  5  3  7 10  3  0  3  7 10   716\n"
            "2020  1  6 13 17 20 10  7  3  3  0   720\n"
            "2020  1  7 23 30 27 20 13 10  7  3   734\n"
            "2020  1  8  7  3  0  0  3  7 10 13   748\n");
  EXPECT_EQ(file.days, 4);
  EXPECT_EQ(file.missing,
            (std::vector<std::string>{"2020-01-04", "2020-01-09", "2020-01-10", "2020-01-11", "2020-01-12"}));

  ScratchDir dir;
  dir.write("VPRF.SFK", file.text);
  std::ostringstream console;
  UnitTable units(console, dir.path());
  IndexTable table;
  std::int32_t count = 0, status = 0;
  loadIndexTable(units, 13, "VPRF.SFK", table, count, status);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(table.value(2020, 1, 7, 2), 30);
  EXPECT_EQ(table.value(2020, 1, 8, 9), 748);
  EXPECT_TRUE(table.holds(2020, 1, 5));
  EXPECT_FALSE(table.holds(2020, 1, 9));

  // One day's span: just that day.
  EXPECT_EQ(dailyIndexFile(days, at(2020, 1, 8, 0), at(2020, 1, 8, 23)).text,
            "2020  1  8  7  3  0  0  3  7 10 13   748\n");
}

TEST(IndexFile, MalformedLinesAreNamedWithTheirLine) {
  const std::string good =
      "2020 01 08 32149 32149.5 2543 21  0.667  0.333  0.000  0.000  0.333  0.667  1.000  1.333    3    "
      "2    0    0    2    3    4    5     2  12    74.8    72.4 2\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"# header\n2020 01 08 1 2\n",
       "Kp.txt:2: 5 fields, not the 28 of a day (YYYY MM DD days days_m Bsr dB Kp1-8 ap1-8 Ap SN "
       "F10.7obs F10.7adj D)"},
      {replaced(good, "2020 01 08", "2020 02 30"), "Kp.txt:1: impossible date 2020-02-30"},
      {replaced(good, "2020 01 08", "2020 x1 08"), "Kp.txt:1: the date is not three whole numbers"},
      {good + good, "Kp.txt:2: date not after the line before"},
      {replaced(good, " 0.667 ", " 9.333 "), "Kp.txt:1: Kp1 9.333 outside 0..9"},
      {replaced(good, " 0.333 ", " x.333 "), "Kp.txt:1: field 9 'x.333' is not a number"},
      {replaced(good, "74.8", "1074.8"), "Kp.txt:1: F10.7obs 1074.8 outside 0..1000"},
  };
  for (const Case& c : cases) {
    try {
      parseIndexDays(c.text, "Kp.txt");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace vprf::testing
