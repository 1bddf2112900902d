// SP3-c/-d orbit files and positions between their epochs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "realdata/sp3_file.hpp"
#include "realdata/sp3_fixtures.hpp"
#include "realdata/utc_time.hpp"
#include "support/scratch_dir.hpp"
#include "support/fixture_text.hpp"
#include <vprf/errors.hpp>

namespace vprf::testing {
namespace {

const double kStart = secondsSince2000(CivilTime{2017, 3, 16, 0, 0, 0.0});

// Neville's scheme over the points, an independent way to the same
// polynomial as the reader's Lagrange weights.
double neville(const std::vector<double>& t, std::vector<double> v, double at) {
  // Each pass of level L replaces v[i] with the value at `at` of the polynomial through t[i..i+L],
  // so after the last pass v[0] carries all the points; with ten epochs that is degree nine.
  for (std::size_t level = 1; level < t.size(); ++level) {
    for (std::size_t i = 0; i + level < t.size(); ++i) {
      v[i] = ((at - t[i + level]) * v[i] + (t[i] - at) * v[i + 1]) / (t[i] - t[i + level]);
    }
  }
  return v[0];
}

// Satellite index 1 is G02, which the fixture builds from syntheticOrbit(2, ...), since it numbers
// satellites s + 1.
TEST(Sp3File, ReadsTheHeaderEpochsAndPositions) {
  // A 'V' header adds a velocity record after each position, which must leave the epochs and
  // positions unchanged.
  for (const bool velocities : {false, true}) {
    const Orbits orbits = parseSp3(syntheticSp3(12, velocities), "orbits.sp3");
    EXPECT_EQ(orbits.satellites, (std::vector<std::string>{"G01", "G02", "R03"}));
    ASSERT_EQ(orbits.epochs.size(), 12u);
    EXPECT_EQ(orbits.epochs[0], kStart);
    EXPECT_EQ(orbits.epochs[11], kStart + 11 * 900.0);
    EXPECT_EQ(orbits.timeSystem, "GPS");
    // At a tabulated epoch the file's value, in metres.
    std::array<double, 3> p;
    ASSERT_EQ(orbitPosition(orbits, 1, kStart + 900.0, p), OrbitStatus::ok);
    const std::array<double, 3> km = syntheticOrbit(2, 900.0);
    // The fixture prints kilometres with six decimals, so the expected metres are the orbit
    // rounded to 1e-6 km and then scaled by 1000; equality is exact, not approximate.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], std::round(km[k] * 1e6) / 1e6 * 1000.0);
  }
}

// Orbit files come from the archives gzipped or compressed; they read as the
// plain file does.
TEST(Sp3File, ReadsGzipAndCompressFilesAsThePlainFile) {
  const ScratchDir dir;
  const std::string plain = dir.write("orbits.sp3", syntheticSp3(12, false));
  const Orbits expected = readSp3(plain);
  for (const std::string tool : {"gzip", "compress"}) {
    // Each compressed copy gets its own file name, and all three results must match field by
    // field.
    const Orbits orbits = readSp3(dir.write("orbits." + tool, compressedBy(tool, syntheticSp3(12, false))));
    EXPECT_EQ(orbits.satellites, expected.satellites) << tool;
    EXPECT_EQ(orbits.epochs, expected.epochs) << tool;
    EXPECT_EQ(orbits.positions, expected.positions) << tool;
  }
}

TEST(Sp3File, InterpolatesWithTheNinthOrderLagrangePolynomial) {
  // 24 epochs from 00:00 at 900 s, so the last is at offset 20700 and 20699 falls just before it.
  const Orbits orbits = parseSp3(syntheticSp3(24), "orbits.sp3");
  // Times near the start (window held at the first ten epochs), in the
  // middle (time between the 5th and 6th) and near the end.
  for (const double offset : {100.0, 1000.0, 9000.0, 10351.0, 20000.0, 20699.0}) {
    const double time = kStart + offset;
    // Reference window: the epoch at or before the time, minus four, kept within 0..14 so ten
    // epochs fit. Example: 10351 / 900 gives 11, so the window is 7..16 and the time lies between
    // its 5th and 6th. 100 gives 0, and 20000 gives 22, so 18, capped to 14.
    std::size_t first = static_cast<std::size_t>(offset / 900.0);
    first = std::min<std::size_t>(first >= 4 ? first - 4 : 0, 14);
    std::array<double, 3> p;
    ASSERT_EQ(orbitPosition(orbits, 2, time, p), OrbitStatus::ok);
    for (std::size_t k = 0; k < 3; ++k) {
      std::vector<double> t, v;
      for (std::size_t e = first; e < first + 10; ++e) {
        t.push_back(orbits.epochs[e]);
        v.push_back(orbits.position(e, 2)[k]);
      }
      EXPECT_NEAR(p[k], neville(t, v, time), 1e-6) << offset;
      // And close to the orbit itself (the file rounds to a millimetre).
      EXPECT_NEAR(p[k], syntheticOrbit(3, offset)[k] * 1000.0, 0.05) << offset;
    }
  }
}

TEST(Sp3File, RefusesTimesOutsideTheSpanAndPositionsWithoutValue) {
  std::string text = syntheticSp3(12);
  // G02's position at the third epoch marked bad, R03's at the fourth absent.
  const std::size_t third = text.find("*  2017  3 16  0 30");
  // The search starts at the third epoch's header, so only G02's record of that epoch is hit; the
  // 42 characters after "PG02" are the three 14-column fields x, y and z.
  const std::size_t g02 = text.find("PG02", third);
  text.replace(g02 + 4, 42, "      0.000000      0.000000      0.000000");
  const std::size_t fourth = text.find("*  2017  3 16  0 45");
  const std::size_t r03 = text.find("PR03", fourth);
  // Only R03's x field (14 columns) becomes 999999.999999.
  text.replace(r03 + 4, 14, " 999999.999999");
  const Orbits orbits = parseSp3(text, "orbits.sp3");
  std::array<double, 3> p;
  EXPECT_EQ(orbitPosition(orbits, 0, kStart - 1.0, p), OrbitStatus::outsideSpan);
  EXPECT_EQ(orbitPosition(orbits, 0, kStart + 11 * 900.0 + 1.0, p), OrbitStatus::outsideSpan);
  // The span includes its last epoch and ends there: one second later is outside.
  EXPECT_EQ(orbitPosition(orbits, 0, kStart + 11 * 900.0, p), OrbitStatus::ok);
  EXPECT_EQ(orbitPosition(orbits, 1, kStart + 1800.0, p), OrbitStatus::noValue);
  // 5000 s falls between epochs 5 and 6, so the window is epochs 1..10 and holds the bad third
  // epoch (index 2).
  EXPECT_EQ(orbitPosition(orbits, 1, kStart + 5000.0, p), OrbitStatus::noValue);
  EXPECT_EQ(orbitPosition(orbits, 2, kStart + 2700.0, p), OrbitStatus::noValue);
  // At a tabulated epoch only that epoch's value counts, so the absent value at the fourth epoch
  // does not matter here.
  EXPECT_EQ(orbitPosition(orbits, 2, kStart + 900.0, p), OrbitStatus::ok);
}

TEST(Sp3File, MergesFilesOnOneTimeLine) {
  const Orbits first = parseSp3(syntheticSp3(12), "day1.sp3");
  std::string later = syntheticSp3(12);
  for (int e = 0; e < 12; ++e) {
    char from[40], to[40];
    // Each epoch header moves three hours, from 00:00..02:45 to 03:00..05:45. No new time equals
    // an original one still to be replaced, so the loop never shifts an epoch twice.
    std::snprintf(from, sizeof from, "*  2017  3 16 %2d %2d", 15 * e / 60, 15 * e % 60);
    std::snprintf(to, sizeof to, "*  2017  3 16 %2d %2d", 3 + 15 * e / 60, 15 * e % 60);
    later = replaced(later, from, to);
  }
  // The header list now names G05 in place of G01; the next line changes each "PG01" record to
  // "PG05" by editing the digit at offset 3.
  later = replaced(later, "G01G02R03", "G02G05R03");
  for (std::size_t at = later.find("PG01"); at != std::string::npos; at = later.find("PG01")) later[at + 3] = '5';
  const Orbits second = parseSp3(later, "day2.sp3");
  const Orbits merged = mergeOrbits({first, second});
  // The merged satellite list is the sorted union of both files' lists.
  EXPECT_EQ(merged.satellites, (std::vector<std::string>{"G01", "G02", "G05", "R03"}));
  ASSERT_EQ(merged.epochs.size(), 24u);  // 00:00-02:45 and 03:00-05:45
  EXPECT_EQ(merged.position(0, 0), first.position(0, 0));
  // Merged epoch 12 is the second file's first epoch, and merged satellite 2 (G05) is that file's
  // satellite 1.
  EXPECT_EQ(merged.position(12, 2), second.position(0, 1));
  EXPECT_TRUE(std::isnan(merged.position(12, 0)[0]));  // no G01 in the second file
  std::array<double, 3> p;
  // 02:54 lies between 02:45 in the first file and 03:00 in the second, one interval apart, so
  // there is no gap here.
  EXPECT_EQ(orbitPosition(merged, 1, kStart + 2.9 * 3600.0, p), OrbitStatus::ok);
}

// Epochs more than one interval apart, within a file or between merged
// files, are a gap: no position inside it, none where the ten epochs of the
// window would reach across it, and a window beside it stays on its side.
TEST(Sp3File, NeverInterpolatesAcrossAGap) {
  // A day of 15-minute epochs without 06:15..12:30 (6.5 hours): segments
  // 00:00..06:00 (25 epochs) and 12:45..23:45 (45 epochs).
  const std::string day = syntheticSp3(96);
  // 06:15..12:30 is 26 epochs, so the header's count must drop from 96 to 70, or parsing would
  // report epochs missing.
  std::string holed = replaced(day, "      96 ORBIT", "      70 ORBIT");
  const std::size_t cut = holed.find("*  2017  3 16  6 15");
  // The text is erased from the 06:15 epoch line up to, but not including, the 12:45 line.
  holed.erase(cut, holed.find("*  2017  3 16 12 45") - cut);
  const Orbits holes = parseSp3(holed, "holed.sp3");
  ASSERT_EQ(holes.epochs.size(), 70u);
  // Three months later: merged, the months between are a gap.
  std::string june = syntheticSp3(12);
  for (std::size_t at = june.find("2017  3 16"); at != std::string::npos; at = june.find("2017  3 16")) {
    june.replace(at, 10, "2017  6 16");
  }
  const Orbits merged = mergeOrbits({parseSp3(syntheticSp3(12), "march.sp3"), parseSp3(june, "june.sp3")});
  const double june16 = secondsSince2000(CivilTime{2017, 6, 16, 0, 0, 0.0});
  const Orbits nine = parseSp3(syntheticSp3(9), "short.sp3");
  const double hour = 3600.0;
  // Each case holds a reference to one of the Orbits above, so those objects must outlive the
  // loop.
  const struct {
    const char* what;
    const Orbits& orbits;
    double time;
    OrbitStatus status;
    std::size_t firstOfWindow;  // for ok between epochs
  } cases[] = {
      {"at the last epoch before the gap", holes, kStart + 6 * hour, OrbitStatus::ok, 0},
      {"just after it", holes, kStart + 6 * hour + 300.0, OrbitStatus::gap, 0},
      {"in the middle of the gap", holes, kStart + 9 * hour, OrbitStatus::gap, 0},
      {"just before the epoch after it", holes, kStart + 12.7 * hour, OrbitStatus::gap, 0},
      {"before the gap: the window ends at its edge", holes, kStart + 5.9 * hour, OrbitStatus::ok, 15},
      {"after the gap: the window starts at its edge", holes, kStart + 12.9 * hour, OrbitStatus::ok, 25},
      {"far from the gap: the window around the time", holes, kStart + 2.1 * hour, OrbitStatus::ok, 4},
      {"between files three months apart", merged, kStart + 40 * 24 * hour, OrbitStatus::gap, 0},
      {"after the first file's last epoch", merged, kStart + 2.76 * hour, OrbitStatus::gap, 0},
      {"in the later file", merged, june16 + 1.1 * hour, OrbitStatus::ok, 12},
      {"a file of nine epochs, between them", nine, kStart + 1000.0, OrbitStatus::gap, 0},
      {"a file of nine epochs, at one", nine, kStart + 900.0, OrbitStatus::ok, 0},
  };
  for (const auto& c : cases) {
    std::array<double, 3> p;
    ASSERT_EQ(orbitPosition(c.orbits, 1, c.time, p), c.status) << c.what;
    const std::vector<double>& t = c.orbits.epochs;
    // Index of the last epoch at or before the time, used to skip times that fall exactly on an
    // epoch.
    const std::size_t at = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), c.time) - t.begin()) - 1;
    // Only ok times strictly between epochs are checked against Neville over the case's window.
    if (c.status != OrbitStatus::ok || t[at] == c.time) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      std::vector<double> times, values;
      for (std::size_t e = c.firstOfWindow; e < c.firstOfWindow + 10; ++e) {
        times.push_back(t[e]);
        values.push_back(c.orbits.position(e, 1)[k]);
      }
      EXPECT_NEAR(p[k], neville(times, values, c.time), 1e-6) << c.what;
    }
  }
  // Files of different intervals are not merged.
  try {
    mergeOrbits({parseSp3(syntheticSp3(12), "a.sp3"),
                 parseSp3(replaced(june, "   900.00000000", "   300.00000000"), "b.sp3")});
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(), "SP3 files of different epoch intervals (900 s and 300 s) are not merged");
  }
}

TEST(Sp3File, MalformedFilesStopWithFileAndLine) {
  const std::string good = syntheticSp3(3);
  std::string far = good;
  // G01's x becomes 123456789 km, reported as 1.23457e+08 km against the 100000 km limit.
  far.replace(far.find("PG01") + 4, 14, " 123456789.000");
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty", "", "orbits.sp3:1: not an SP3-c or SP3-d file: the first line does not start with '#c' or '#d'"},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9),
       "orbits.sp3:1: not an SP3-c or SP3-d file: the first line does not start with '#c' or '#d'"},
      {"SP3-a", replaced(good, "#cP", "#aP"), "orbits.sp3:1: SP3-a files are not read; use SP3-c or SP3-d"},
      {"bad start", replaced(good, "#cP2017  3 16", "#cP2017 13 16"),
       "orbits.sp3:1: '2017 13 16  0  0  0.00000000' is not a valid start time"},
      {"no epoch count", replaced(good, "       3 ORBIT", "       x ORBIT"),
       "orbits.sp3:1: 'x' is not a number of epochs"},
      {"no second line", replaced(good, "## 1940", "#  1940"), "orbits.sp3:2: the second line does not start with '##'"},
      {"no epoch interval", replaced(good, "   900.00000000", "     0.00000000"),
       "orbits.sp3:2: '0.00000000' is not an epoch interval (seconds, above 0 and at most a day)"},
      {"a position beyond the plausible radius", far,
       "orbits.sp3:9: the position of G01 lies 1.23457e+08 km from the Earth's centre, beyond 100000 km"},
      {"short satellite list", replaced(good, "+    3   G01G02R03", "+    4   G01G02R03"),
       "orbits.sp3:8: the satellite list names 3 of 4 satellites"},
      {"bad epoch", replaced(good, "*  2017  3 16  0 15", "*  2017  3 16  0 75"),
       "orbits.sp3:12: '2017  3 16  0 75  0.00000000' is not a valid epoch"},
      {"epoch out of order", replaced(good, "*  2017  3 16  0 30", "*  2017  3 16  0 10"),
       "orbits.sp3:16: epoch 2017  3 16  0 10  0.00000000 is not after the previous one"},
      {"unknown satellite", replaced(good, "PR03", "PR04"), "orbits.sp3:11: satellite 'R04' is not in the header's list"},
      {"shifted columns", replaced(good, "PG02", "PG02x"),
       "orbits.sp3:10: 'x -15645.58000' is not a number in the x of G02"},
      {"short position", replaced(good, "PG01", "PG01     1.0\nPG99"),
       "orbits.sp3:9: the position of G01 is short: x, y and z take columns 5-46"},
      {"truncated", good.substr(0, good.find("*  2017  3 16  0 30")),
       "orbits.sp3:15: the file ends after 2 of the 3 epochs its header announces"},
      {"unexpected record", replaced(good, "PG02", "QG02"), "orbits.sp3:10: unexpected record 'QG02'"},
  };
  // Each case must throw InputError with exactly the expected "file:line: text" message; a parse
  // that succeeds is a failure.
  for (const auto& c : cases) {
    try {
      parseSp3(c.text, "orbits.sp3");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.what;
    }
  }
}

}  // namespace
}  // namespace vprf::testing
