/*
 * Reads SP3-c and SP3-d orbit text into Orbits, merges several such results and interpolates
 * satellite positions between epochs. parseSp3 checks the header and sorts the satellite list. It
 * then fills positions as a table with one row per epoch and one column per sorted satellite,
 * holding NaN where no value was given. mergeOrbits rebuilds that table over the union of the
 * epochs and satellites of all files. satelliteIndex and orbitPosition look values up by binary
 * search, so they depend on the sorted satellites and strictly increasing epochs that the readers
 * produce.
 */
#include "realdata/sp3_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include <vprf/tec.hpp>

#include "realdata/input_file.hpp"
#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

namespace {

constexpr double kMetresPerKm = 1000.0;
constexpr double kBadCoordinate = 999999.999999;  // km
// NaN marks a position without a value; the code here tests only the x coordinate for it.
constexpr double kNoCoordinate = std::numeric_limits<double>::quiet_NaN();

// Columns first..first+width-1 (1-based) of a line, blank where it is short.
std::string_view columns(std::string_view line, std::size_t first, std::size_t width) {
  // A line shorter than the start column gives an empty view. substr clips a field that is only
  // partly present, so a short line yields a shorter field rather than throwing.
  if (line.size() < first) return {};
  return line.substr(first - 1, width);
}

// The date and time of columns 4-31 of the first line and of epoch lines:
// year 4-7, month 9-10, day 12-13, hour 15-16, minute 18-19, second 21-31.
std::optional<double> sp3Time(std::string_view line) {
  const auto year = parseInteger(trimmed(columns(line, 4, 4)));
  const auto month = parseInteger(trimmed(columns(line, 9, 2)));
  const auto day = parseInteger(trimmed(columns(line, 12, 2)));
  const auto hour = parseInteger(trimmed(columns(line, 15, 2)));
  const auto minute = parseInteger(trimmed(columns(line, 18, 2)));
  const auto second = parseReal(trimmed(columns(line, 21, 11)));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const CivilTime t{*year, *month, *day, *hour, *minute, *second};
  // Hour 24 is refused here on top of the civil-time check.
  if (!isValidCivilTime(t) || t.hour == 24) return std::nullopt;
  return secondsSince2000(t);
}

// "G01" from "G01", "G 1" or " 1" (GPS in older files).
std::string satelliteName(std::string_view id) {
  std::string name(id);
  // For example, " 1" becomes "G 1" and then "G01", and "G 1" becomes "G01"; ids of any other
  // length are left as they are.
  if (name.size() == 3 && name[0] == ' ') name[0] = 'G';
  if (name.size() == 3 && name[1] == ' ') name[1] = '0';
  return name;
}

// Either marker in any one coordinate makes the whole position have no value.
bool isNoValue(double km) { return km == 0.0 || std::abs(km) == kBadCoordinate; }

struct Reader {
  const std::string& name;
  std::vector<std::string_view> lines;
  std::size_t at = 0;  // index of the current line

  // at is a 0-based index, so at + 1 is the 1-based line that lineError prints.
  InputError error(const std::string& what) const { return lineError(name, at + 1, what); }
  InputError errorAt(std::size_t line, const std::string& what) const { return lineError(name, line, what); }
};

}  // namespace

Orbits parseSp3(std::string_view text, const std::string& name) {
  Reader r{name, textLines(text)};
  Orbits orbits;
  // The first two characters decide the message: '#a' and '#b' get their own, and anything else
  // gets the generic one.
  if (r.lines.empty() || r.lines[0].size() < 2 || r.lines[0][0] != '#' ||
      (r.lines[0][1] != 'c' && r.lines[0][1] != 'd')) {
    if (!r.lines.empty() && r.lines[0].size() >= 2 && r.lines[0][0] == '#' &&
        (r.lines[0][1] == 'a' || r.lines[0][1] == 'b')) {
      throw r.errorAt(1, std::string("SP3-") + r.lines[0][1] + " files are not read; use SP3-c or SP3-d");
    }
    throw r.errorAt(1, "not an SP3-c or SP3-d file: the first line does not start with '#c' or '#d'");
  }
  const std::string_view first = r.lines[0];
  if (!sp3Time(first)) throw r.errorAt(1, "'" + std::string(trimmed(columns(first, 4, 28))) + "' is not a valid start time");
  // Columns 33-39 give the announced number of epochs. It caps the epoch loop and is checked again
  // at the end.
  const auto announced = parseInteger(trimmed(columns(first, 33, 7)));
  if (!announced || *announced < 1) {
    throw r.errorAt(1, "'" + std::string(trimmed(columns(first, 33, 7))) + "' is not a number of epochs");
  }
  // substr(0, 2) of a short line returns what there is, so an empty second line fails the '##'
  // test instead of throwing.
  if (r.lines.size() < 2 || r.lines[1].substr(0, 2) != "##") throw r.errorAt(2, "the second line does not start with '##'");
  // The epoch interval, columns 25-38 of the second line.
  const std::optional<double> interval = parseReal(trimmed(columns(r.lines[1], 25, 14)));
  if (!interval || !(*interval > 0.0 && *interval <= 86400.0)) {
    throw r.errorAt(2, "'" + std::string(trimmed(columns(r.lines[1], 25, 14))) +
                           "' is not an epoch interval (seconds, above 0 and at most a day)");
  }
  orbits.interval = *interval;

  // The header: satellite list and time system, up to the first epoch.
  std::size_t listed = 0;
  bool countRead = false, timeSystemRead = false;
  // The scan starts at the third line and leaves r.at on the first '*' line, where the epoch loop
  // below resumes.
  for (r.at = 2; r.at < r.lines.size(); ++r.at) {
    const std::string_view line = r.lines[r.at];
    if (line.substr(0, 1) == "*") break;
    if (line.substr(0, 2) == "+ ") {
      // Only the first '+' line carries the count, in columns 3-6. Every '+' line lists up to 17
      // ids of three columns each, starting at column 10.
      if (!countRead) {
        const auto count = parseInteger(trimmed(columns(line, 3, 4)));
        if (!count || *count < 1) throw r.error("'" + std::string(trimmed(columns(line, 3, 4))) + "' is not a number of satellites");
        listed = static_cast<std::size_t>(*count);
        countRead = true;
      }
      for (std::size_t k = 0; k < 17 && orbits.satellites.size() < listed; ++k) {
        const std::string_view id = columns(line, 10 + 3 * k, 3);
        // A blank or zero id pads out a line and ends it. Ids beyond the announced count are not
        // taken.
        if (id.size() < 3 || trimmed(id).empty() || trimmed(id) == "0" || trimmed(id) == "00") break;
        orbits.satellites.push_back(satelliteName(id));
      }
    } else if (line.substr(0, 2) == "%c" && !timeSystemRead) {
      // The first '%c' line holds the time system in columns 10-12.
      orbits.timeSystem = std::string(trimmed(columns(line, 10, 3)));
      timeSystemRead = true;
    }
  }
  // r.at is now the first '*' line, or one past the last line if there is none, and that is the
  // line reported.
  if (!countRead || orbits.satellites.size() != listed) {
    throw r.error(countRead ? "the satellite list names " + std::to_string(orbits.satellites.size()) + " of " +
                                  std::to_string(listed) + " satellites"
                            : "no satellite list ('+' lines) before the first epoch");
  }
  std::vector<std::string> sorted = orbits.satellites;
  std::sort(sorted.begin(), sorted.end());
  // Two equal names would map to one column below, so duplicates are refused.
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) throw r.error("the satellite list names a satellite twice");

  // Column of each listed satellite in the sorted order.
  std::map<std::string, std::size_t, std::less<>> column;
  for (std::size_t k = 0; k < sorted.size(); ++k) column[sorted[k]] = k;
  const std::size_t count = sorted.size();
  // The list is kept sorted so that satelliteIndex can find a name by lower_bound.
  orbits.satellites = sorted;
  // seen holds one flag per satellite for the current epoch and is reset at each '*' line.
  std::vector<char> seen;
  for (; r.at < r.lines.size(); ++r.at) {
    const std::string_view line = r.lines[r.at];
    if (line.substr(0, 3) == "EOF") break;
    if (line.substr(0, 1) == "*") {
      const std::optional<double> epoch = sp3Time(line);
      if (!epoch) throw r.error("'" + std::string(trimmed(line.substr(1))) + "' is not a valid epoch");
      // Epochs must increase strictly, which keeps the list sorted for the binary searches in
      // orbitPosition and mergeOrbits.
      if (!orbits.epochs.empty() && !(*epoch > orbits.epochs.back())) {
        throw r.error("epoch " + std::string(trimmed(line.substr(1))) + " is not after the previous one");
      }
      // This is checked before pushing, so the error names the first epoch line beyond the
      // announced count.
      if (orbits.epochs.size() == static_cast<std::size_t>(*announced)) {
        throw r.error("more epochs than the " + std::to_string(*announced) + " the header announces");
      }
      orbits.epochs.push_back(*epoch);
      // Each epoch appends a row of count positions, all NaN until a 'P' record fills its column.
      orbits.positions.resize(orbits.positions.size() + count, {kNoCoordinate, kNoCoordinate, kNoCoordinate});
      seen.assign(count, 0);
    } else if (line.substr(0, 1) == "P") {
      const std::string satellite = satelliteName(columns(line, 2, 3));
      const auto found = column.find(satellite);
      if (found == column.end()) throw r.error("satellite '" + satellite + "' is not in the header's list");
      // seen is sized only at the first '*' line, so this check must come before seen is indexed.
      if (orbits.epochs.empty()) throw r.error("a position record before the first epoch ('*' line)");
      // x, y and z take three 14-column fields from column 5, so a line needs 46 characters to
      // reach the end of z.
      if (line.size() < 46) throw r.error("the position of " + satellite + " is short: x, y and z take columns 5-46");
      if (seen[found->second]) throw r.error("a second position of " + satellite + " in one epoch");
      seen[found->second] = 1;
      std::array<double, 3> km{};
      bool bad = false;
      for (std::size_t k = 0; k < 3; ++k) {
        const std::string_view field = trimmed(columns(line, 5 + 14 * k, 14));
        const std::optional<double> v = parseReal(field);
        if (!v) throw r.error("'" + std::string(field) + "' is not a number in the " + "xyz"[k] + " of " + satellite);
        km[k] = *v;
        bad = bad || isNoValue(*v);
      }
      const double radius = std::hypot(km[0], km[1], km[2]);
      // No-value positions skip the radius test, since 999999.999999 km would fail it.
      if (!bad && !(radius <= kFarthestSatellite)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.6g", radius);
        throw r.error("the position of " + satellite + " lies " + shown +
                      " km from the Earth's centre, beyond 100000 km");
      }
      if (!bad) {
        // The row is the current epoch and the column is the satellite's sorted index. With 3
        // satellites, column 1 of the second epoch sits at 1*3+1 = 4.
        orbits.positions[(orbits.epochs.size() - 1) * count + found->second] = {
            km[0] * kMetresPerKm, km[1] * kMetresPerKm, km[2] * kMetresPerKm};
      }
    } else if (line.substr(0, 2) == "EP" || line.substr(0, 1) == "V" || line.substr(0, 2) == "EV" ||
               line.substr(0, 2) == "/*" || trimmed(line).empty()) {
      continue;
    } else {
      // The record named in the message is the line up to its first blank.
      throw r.error("unexpected record '" + std::string(line.substr(0, line.find(' '))) + "'");
    }
  }
  if (orbits.epochs.size() != static_cast<std::size_t>(*announced)) {
    // If the loop ended at 'EOF', r.at + 1 names that line. Otherwise r.at equals the line count,
    // and min keeps the reported line at the last one.
    throw r.errorAt(std::min(r.at + 1, r.lines.size()),
                    "the file ends after " + std::to_string(orbits.epochs.size()) + " of the " +
                        std::to_string(*announced) + " epochs its header announces");
  }
  return orbits;
}

Orbits readSp3(const std::string& name) { return parseSp3(readInputFile(name), name); }

Orbits mergeOrbits(const std::vector<Orbits>& files) {
  Orbits merged;
  // With no files, the result has no epochs, satellites or positions.
  if (files.empty()) return merged;
  merged.timeSystem = files.front().timeSystem;
  merged.interval = files.front().interval;
  for (const Orbits& file : files) {
    if (file.timeSystem != merged.timeSystem) {
      throw InputError("SP3 files of different time systems ('" + merged.timeSystem + "' and '" + file.timeSystem +
                       "') are not merged");
    }
    if (file.interval != merged.interval) {
      char shown[80];
      std::snprintf(shown, sizeof shown, "%g s and %g s", merged.interval, file.interval);
      throw InputError(std::string("SP3 files of different epoch intervals (") + shown + ") are not merged");
    }
    merged.satellites.insert(merged.satellites.end(), file.satellites.begin(), file.satellites.end());
    merged.epochs.insert(merged.epochs.end(), file.epochs.begin(), file.epochs.end());
  }
  // Sorting and dropping duplicates gives the ordered union of epochs that the lower_bound below
  // searches.
  std::sort(merged.epochs.begin(), merged.epochs.end());
  merged.epochs.erase(std::unique(merged.epochs.begin(), merged.epochs.end()), merged.epochs.end());
  std::sort(merged.satellites.begin(), merged.satellites.end());
  merged.satellites.erase(std::unique(merged.satellites.begin(), merged.satellites.end()), merged.satellites.end());
  merged.positions.assign(merged.epochs.size() * merged.satellites.size(), {kNoCoordinate, kNoCoordinate, kNoCoordinate});
  for (const Orbits& file : files) {
    for (std::size_t s = 0; s < file.satellites.size(); ++s) {
      const std::size_t to = satelliteIndex(merged, file.satellites[s]);
      for (std::size_t e = 0; e < file.epochs.size(); ++e) {
        // Every epoch of the file is in merged.epochs, so lower_bound lands on its exact row.
        const auto at = std::lower_bound(merged.epochs.begin(), merged.epochs.end(), file.epochs[e]);
        const std::size_t row = static_cast<std::size_t>(at - merged.epochs.begin());
        const std::array<double, 3>& p = file.position(e, s);
        // A file's NaN leaves in place whatever an earlier file wrote, while a value from a later
        // file replaces an earlier value at the same epoch and satellite.
        if (!std::isnan(p[0])) merged.positions[row * merged.satellites.size() + to] = p;
      }
    }
  }
  return merged;
}

std::size_t satelliteIndex(const Orbits& orbits, std::string_view satellite) {
  const auto at = std::lower_bound(orbits.satellites.begin(), orbits.satellites.end(), satellite);
  // A name not in the list gives the list size, one past every valid index.
  if (at == orbits.satellites.end() || *at != satellite) return orbits.satellites.size();
  return static_cast<std::size_t>(at - orbits.satellites.begin());
}

OrbitStatus orbitPosition(const Orbits& orbits, std::size_t satellite, double time, std::array<double, 3>& position) {
  const std::vector<double>& t = orbits.epochs;
  // The negated test also sends a NaN time to outsideSpan.
  if (t.empty() || !(time >= t.front() && time <= t.back())) return OrbitStatus::outsideSpan;
  const std::size_t n = t.size();
  const std::size_t after = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), time) - t.begin());
  const std::size_t at = after - 1;  // the last epoch at or before the time
  // A time on a tabulated epoch returns the stored value. This also covers time == t.back(), where
  // at + 1 would run past the table.
  if (t[at] == time) {
    position = orbits.position(at, satellite);
    return std::isnan(position[0]) ? OrbitStatus::noValue : OrbitStatus::ok;
  }
  // The segment around the time, as far as a window of points reaches.
  if (!orbits.joined(at)) return OrbitStatus::gap;
  // The window grows one epoch at a time on each side while joined() holds for the step taken,
  // reaching at most kLagrangePoints epochs on either side of at.
  std::size_t low = at, high = at + 1;
  while (low > 0 && at - low + 1 < kLagrangePoints && orbits.joined(low - 1)) --low;
  while (high + 1 < n && high - at < kLagrangePoints && orbits.joined(high)) ++high;
  // If the joined stretch holds fewer than 10 epochs, nothing is interpolated.
  if (high - low + 1 < kLagrangePoints) return OrbitStatus::gap;
  const std::size_t points = kLagrangePoints;
  const std::size_t half = points / 2;
  // The 10 epochs are placed with 4 before at and 5 after it, then clamped into [low, high]. The
  // clamp range is valid because the check above ensures high - low + 1 >= 10. For example, at =
  // 20, low = 15 and high = 40 give first = 16, that is epochs 16-25, while at = 2 and low = 0
  // give first = 0.
  const std::size_t first = std::clamp(at >= low + half - 1 ? at - (half - 1) : low, low, high + 1 - points);
  position = {0.0, 0.0, 0.0};
  for (std::size_t j = first; j < first + points; ++j) {
    const std::array<double, 3>& p = orbits.position(j, satellite);
    // A NaN anywhere in the window gives noValue, even if it lies far from the time.
    if (std::isnan(p[0])) return OrbitStatus::noValue;
    // L_j(time) = prod over i != j of (time - t_i) / (t_j - t_i).
    double weight = 1.0;
    for (std::size_t i = first; i < first + points; ++i) {
      if (i != j) weight *= (time - t[i]) / (t[j] - t[i]);
    }
    // The Lagrange weights sum to 1, so the result is a weighted mean of the ten positions, in the
    // metres stored.
    for (std::size_t k = 0; k < 3; ++k) position[k] += weight * p[k];
  }
  return OrbitStatus::ok;
}

}  // namespace vprf
