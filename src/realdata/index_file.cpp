/*
 * Turns the public daily index text into a date-ordered list of IndexDay records, then writes the
 * model set's daily index file for a span of UT dates from that list. parseIndexDays checks each
 * line completely before it keeps it, and it keeps only strictly increasing dates. dailyIndexFile
 * looks each date up by year, month and day, so it does not depend on that order.
 */
#include "realdata/index_file.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#include <vprf/time.hpp>

#include "realdata/record_text.hpp"

namespace vprf {

namespace {

// Field positions follow the public layout, counted from 0. YYYY through dB take 0..6, so Kp1 is
// at 7. Kp1-8 take 7..14, ap1-8 take 15..22, Ap is 23, SN is 24, and F10.7obs is at 25.
constexpr std::size_t kFields = 28;
constexpr std::size_t kFirstKp = 7;
constexpr std::size_t kF107Observed = 25;
constexpr double kLargestF107 = 1000.0;  // sfu; far above any observed day
constexpr double kSecondsPerDay = 86400.0;

// A tuple compares year, then month, then day, so < orders dates by calendar.
std::tuple<int, int, int> dateKey(const IndexDay& d) { return {d.year, d.month, d.day}; }

}  // namespace

std::vector<IndexDay> parseIndexDays(std::string_view text, const std::string& name) {
  std::vector<IndexDay> days;
  const std::vector<std::string_view> lines = textLines(text);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = trimmed(lines[k]);
    if (line.empty() || line.front() == '#') continue;
    // Line numbers in messages start at 1, hence k + 1.
    const auto fail = [&](const std::string& what) { return lineError(name, k + 1, what); };
    const std::vector<std::string_view> fields = numberFields(line);
    if (fields.size() != kFields) {
      throw fail(std::to_string(fields.size()) + " fields, not the " + std::to_string(kFields) +
                 " of a day (YYYY MM DD days days_m Bsr dB Kp1-8 ap1-8 Ap SN F10.7obs F10.7adj D)");
    }
    IndexDay day;
    const std::optional<int> year = parseInteger(fields[0]), month = parseInteger(fields[1]),
                             dayOfMonth = parseInteger(fields[2]);
    if (!year || !month || !dayOfMonth) throw fail("the date is not three whole numbers");
    day.year = *year;
    day.month = *month;
    day.day = *dayOfMonth;
    if (!isValidCivilTime(CivilTime{day.year, day.month, day.day, 0, 0, 0.0})) {
      throw fail("impossible date " + std::string(fields[0]) + "-" + std::string(fields[1]) + "-" +
                 std::string(fields[2]));
    }
    // Dates must strictly increase, so a repeated date also throws.
    if (!days.empty() && !(dateKey(days.back()) < dateKey(day))) throw fail("date not after the line before");
    // Every field from 3 on is checked here, so the later *parseReal dereferences always hold a
    // value.
    for (std::size_t f = 3; f < kFields; ++f) {
      if (!parseReal(fields[f])) throw fail("field " + std::to_string(f + 1) + " '" + std::string(fields[f]) + "' is not a number");
    }
    for (std::size_t p = 0; p < day.kp.size(); ++p) {
      const double kp = *parseReal(fields[kFirstKp + p]);
      // Only exactly -1 passes as unknown; the !(a && b) form also rejects NaN.
      if (kp != -1.0 && !(kp >= 0.0 && kp <= 9.0)) {
        throw fail("Kp" + std::to_string(p + 1) + " " + std::string(fields[kFirstKp + p]) + " outside 0..9");
      }
      day.kp[p] = kp;
    }
    day.f107 = *parseReal(fields[kF107Observed]);
    if (day.f107 != -1.0 && !(day.f107 >= 0.0 && day.f107 <= kLargestF107)) {
      throw fail("F10.7obs " + std::string(fields[kF107Observed]) + " outside 0..1000");
    }
    days.push_back(day);
  }
  return days;
}

DailyIndexFile dailyIndexFile(const std::vector<IndexDay>& days, double from, double to) {
  std::map<std::tuple<int, int, int>, const IndexDay*> byDate;
  // The pointers refer to the caller's `days`, which outlive this call.
  for (const IndexDay& d : days) byDate[dateKey(d)] = &d;
  DailyIndexFile file;
  const CivilTime first = civilTime(from);
  // Starts at 00:00 UT of from's date, so a `from` at noon still includes that date.
  double t = secondsSince2000(CivilTime{first.year, first.month, first.day, 0, 0, 0.0});
  for (; t <= to; t += kSecondsPerDay) {
    const CivilTime date = civilTime(t);
    const auto found = byDate.find({date.year, date.month, date.day});
    // A day counts only when it is present and its F10.7 and all eight Kp are at least 0; the -1
    // of an unknown value fails this.
    bool complete = found != byDate.end() && found->second->f107 >= 0.0;
    if (complete) {
      for (double kp : found->second->kp) complete = complete && kp >= 0.0;
    }
    char text[64];
    if (!complete) {
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
      file.missing.emplace_back(text);
      continue;
    }
    const IndexDay& d = *found->second;
    std::snprintf(text, sizeof text, "%4d %2d %2d", d.year, d.month, d.day);
    file.text += text;
    for (double kp : d.kp) {
      // Values are written in tenths: Kp 3.333 gives 33, and F10.7 150.24 gives 1502 (on the next
      // line).
      std::snprintf(text, sizeof text, " %2ld", std::lround(10.0 * kp));
      file.text += text;
    }
    std::snprintf(text, sizeof text, " %5ld\n", std::lround(10.0 * d.f107));
    file.text += text;
    ++file.days;
  }
  return file;
}

}  // namespace vprf
