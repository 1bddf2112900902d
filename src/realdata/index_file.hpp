#pragma once
// Daily activity indices as the geomagnetic services publish them (the
// Kp, ap, Ap, sunspot number and F10.7 text file, one UT day a line), and
// the model set's daily index file (VPRF.SFK) made from them.
//
// The public layout: comment lines start with '#'; every other line holds
// 28 blank-separated fields
//   YYYY MM DD days days_m Bsr dB Kp1 ... Kp8 ap1 ... ap8 Ap SN F10.7obs F10.7adj D
// (Kp in thirds written as decimals, 0.000-9.000, 00-03 UT first; F10.7 in
// solar flux units; a value not (yet) known is -1).
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vprf {

// One day of the public file, as far as the daily index file needs it.
struct IndexDay {
  int year = 0, month = 0, day = 0;
  std::array<double, 8> kp{};  // three-hour Kp, 00-03 UT first; below 0: not known
  double f107 = -1.0;          // observed F10.7, solar flux units; below 0: not known
};

// Reads the text of a public index file named `name` (for messages). A line
// with another number of fields, a field that is not a number, an
// impossible date, a date not after the line before it, a Kp outside
// 0..9 or F10.7 above 1000 (other than the -1 of a value not known) throws
// InputError "NAME:LINE: what is wrong".
std::vector<IndexDay> parseIndexDays(std::string_view text, const std::string& name);

// The daily index file for the days from..to (UT dates, both included):
// one line "YYYY MM DD v1 ... v8 daily" per day the public file gives in
// full, v = 10 Kp and daily = 10 F10.7obs rounded to whole numbers (the
// model set's tenths). Days it does not give, or gives with a value not
// known, are left out and named in `missing` ("YYYY-MM-DD").
struct DailyIndexFile {
  std::string text;
  int days = 0;
  std::vector<std::string> missing;
};
DailyIndexFile dailyIndexFile(const std::vector<IndexDay>& days, double from, double to);

}  // namespace vprf
