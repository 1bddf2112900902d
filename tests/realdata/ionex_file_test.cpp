/*
 * Tests parseIonex and mapTec. parseIonex reads IONEX text into a grid, an interval, a step,
 * warnings and a list of TEC maps whose integers are scaled by the current EXPONENT. mapTec looks
 * a value up in one map at a latitude and longitude. Helpers rewrite the small fixture by line
 * number, or build records with ionexRecord. The tests cover layouts that must read alike, both
 * latitude orders and longitude conventions, and header records that disagree with the maps. Those
 * give warnings, while malformed input throws InputError with the file name and line.
 */
#include <vprf/ionex.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "realdata/fixtures.hpp"
#include "realdata/utc_time.hpp"
#include "support/fixture_text.hpp"
#include <vprf/errors.hpp>

namespace vprf::testing {
namespace {

// The prefix of every warning and error expected from the fixture.
const std::string kName = "small.17I";

// Splits text into lines without their '\n'; a final newline yields no empty last entry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
// Ends every line with '\n', so joined(lines(t)) gives back a newline-terminated t.
std::string joined(const std::vector<std::string>& ls) {
  std::string text;
  for (const std::string& l : ls) text += l + "\n";
  return text;
}
// The fixture with line n (from 1) replaced, removed or followed by others.
std::string withLine(int n, const std::string& line) {
  auto ls = lines(smallIonex());
  // ionexRecord output ends in '\n', and joined adds one per line, so a single trailing newline is
  // dropped here. Replacement text with inner newlines adds lines.
  ls.at(n - 1) = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
  return joined(ls);
}
std::string withoutLines(int first, int last) {
  auto ls = lines(smallIonex());
  ls.erase(ls.begin() + first - 1, ls.begin() + last);
  return joined(ls);
}
// Keeps only the first count lines, giving a file cut off after that line.
std::string firstLines(int count) {
  auto ls = lines(smallIonex());
  ls.resize(count);
  return joined(ls);
}
double at(int hour) { return secondsSince2000({2017, 3, 15, hour, 0, 0.0}); }

TEST(IonexFile, ReadsGridEpochsAndScaledValues) {
  const IonexFile file = parseIonex(smallIonex(), kName);
  EXPECT_EQ(file.version, 1.0);
  // Latitudes 10 to 0 in steps of -5 and longitudes 0 to 20 in steps of 5: three rows of five
  // values per map, stored row by row.
  EXPECT_EQ(file.grid, (IonexGrid{10, 0, -5, 0, 20, 5, 3, 5}));
  EXPECT_FALSE(file.grid.wrapsAround());
  // INTERVAL gives 7200 s, the two hours between the map epochs at 00:00 and 02:00.
  EXPECT_EQ(file.interval, 7200);
  ASSERT_EQ(file.maps.size(), 2u);
  EXPECT_EQ(file.maps[0].epoch, at(0));
  EXPECT_EQ(file.maps[1].epoch, at(2));
  EXPECT_TRUE(file.warnings.empty());
  // Exponent -1: 100 is 10.0 TECU; 9999 is no value.
  const std::vector<double>& m1 = file.maps[0].tec;
  EXPECT_EQ(std::vector<double>(m1.begin(), m1.begin() + 5), (std::vector<double>{10, 11, 12, 13, 14}));
  // Index 8 is the second row's fourth value, 9999, which means no value and becomes NaN; index 9
  // is 240 at exponent -1.
  EXPECT_TRUE(std::isnan(m1[8]));
  EXPECT_EQ(m1[9], 24.0);
  // Map 2 switches to exponent -2 before its last row: 3500 is 35.00 TECU,
  // correctly rounded decimals (22.0, not 220 * 0.1).
  const std::vector<double>& m2 = file.maps[1].tec;
  EXPECT_EQ(m2[5], 25.0);
  // Map 2's last row is written at exponent -2, so 3500 becomes 35.00; the scaling must round to
  // the nearest decimal rather than multiply by 0.1.
  EXPECT_EQ(std::vector<double>(m2.begin() + 10, m2.end()), (std::vector<double>{35, 36, 37, 38, 39}));
}

// The fixture with a third map (values 1 to 5 in each row, the header's
// exponent) at `hour`, announced in the header.
std::string withThirdMap(int hour) {
  // The epoch record is formatted with the given hour. Map 3 is inserted before the first RMS map,
  // and the header's map count and EPOCH OF LAST MAP are updated to match.
  char epoch[48];
  std::snprintf(epoch, sizeof epoch, "  2017     3    15 %5d     0     0", hour);
  std::string third;
  third += ionexRecord("     3", "START OF TEC MAP");
  third += ionexRecord(epoch, "EPOCH OF CURRENT MAP");
  for (const char* lat : {"    10.0", "     5.0", "     0.0"}) {
    third += ionexRecord(std::string(lat) + "   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");
    third += "    1    2    3    4    5\n";
  }
  third += ionexRecord("     3", "END OF TEC MAP");
  std::string text = replaced(smallIonex(), ionexRecord("     1", "START OF RMS MAP"),
                              third + ionexRecord("     1", "START OF RMS MAP"));
  text = replaced(text, ionexRecord("     2", "# OF MAPS IN FILE"), ionexRecord("     3", "# OF MAPS IN FILE"));
  return replaced(text, ionexRecord("  2017     3    15     2     0     0", "EPOCH OF LAST MAP"),
                  ionexRecord(epoch, "EPOCH OF LAST MAP"));
}

TEST(IonexFile, ExponentOfAMapHoldsUntilItsEnd) {
  // A third map after the one that changed its exponent reads with the header's.
  const IonexFile file = parseIonex(withThirdMap(4), kName);
  ASSERT_EQ(file.maps.size(), 3u);
  // The last value, 5, reads as 0.5 with the header's exponent -1, showing that map 2's -2 ended
  // with that map.
  EXPECT_EQ(file.maps[2].tec.back(), 0.5);
  EXPECT_TRUE(file.warnings.empty());
}

// Forms a producer may write that read exactly like the fixture.
TEST(IonexFile, LayoutVariantsReadAlike) {
  const IonexFile reference = parseIonex(smallIonex(), kName);
  std::string crlf;
  // The same text with every '\n' turned into "\r\n".
  for (char c : smallIonex()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string unpadded;
  // The same text with trailing blanks cut from every line.
  for (const std::string& l : lines(smallIonex())) unpadded += l.substr(0, l.find_last_not_of(' ') + 1) + "\n";
  const struct {
    const char* variant;
    std::string text;
  } cases[] = {
      {"CRLF line ends", crlf},
      {"labels without trailing blanks", unpadded},
      {"a header field one column off its place", withLine(10, ionexRecord("     10.0  0.0  -5.0", "LAT1 / LAT2 / DLAT"))},
      {"a row record with a field one column off", withLine(21, ionexRecord("      5.0  0.0  20.0  5.0 450.0", "LAT/LON1/LON2/DLON/H"))},
      {"no END OF FILE at the end", firstLines(40)},
      {"a two-digit year", withLine(18, ionexRecord("    17     3    15     0     0     0", "EPOCH OF CURRENT MAP"))},
      // Integers written as integral reals.
      {"an epoch with seconds 0.00", withLine(4, ionexRecord("  2017     3    15     0     0  0.00", "EPOCH OF FIRST MAP"))},
      {"an interval 7200.0", withLine(6, ionexRecord("  7200.0", "INTERVAL"))},
      {"a map count 2.", withLine(7, ionexRecord("     2.", "# OF MAPS IN FILE"))},
      {"a map epoch of reals", withLine(18, ionexRecord("  2017.0   3.0  15.0   0.0   0.0  0.00", "EPOCH OF CURRENT MAP"))},
      {"an exponent -1.0", withLine(12, ionexRecord("    -1.0", "EXPONENT"))},
      {"a map number 1.0", withLine(17, ionexRecord("     1.0", "START OF TEC MAP"))},
  };
  // Each variant must parse without error and match the reference. firstLines(40) drops only the
  // END OF FILE record, and a two-digit year 17 must read as 2017.
  for (const auto& c : cases) {
    IonexFile file;
    try {
      file = parseIonex(c.text, kName);
    } catch (const InputError& error) {
      ADD_FAILURE() << c.variant << ": " << error.what();
      continue;
    }
    EXPECT_EQ(file.warnings, reference.warnings) << c.variant;
    // Every variant keeps the fixture's step of 7200 s.
    EXPECT_EQ(file.step, 7200) << c.variant;
    EXPECT_EQ(file.grid, reference.grid) << c.variant;
    ASSERT_EQ(file.maps.size(), 2u) << c.variant;
    for (std::size_t m = 0; m < 2; ++m) {
      EXPECT_EQ(file.maps[m].epoch, reference.maps[m].epoch) << c.variant;
      for (std::size_t k = 0; k < reference.maps[m].tec.size(); ++k) {
        const double a = file.maps[m].tec[k], b = reference.maps[m].tec[k];
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << c.variant << " map " << m << " node " << k;
      }
    }
  }
}

// One map with rows of latitude 10, 5 and 0, written north to south or
// south to north.
std::string oneMap(bool northFirst) {
  // A minimal file with no EXPONENT, INTERVAL or map count, so values are scaled by the default
  // exponent of -1.
  std::string t = ionexRecord("     1.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE");
  t += ionexRecord(northFirst ? "    10.0   0.0  -5.0" : "     0.0  10.0   5.0", "LAT1 / LAT2 / DLAT");
  t += ionexRecord("     0.0  20.0   5.0", "LON1 / LON2 / DLON");
  t += ionexRecord("", "END OF HEADER");
  t += ionexRecord("     1", "START OF TEC MAP");
  t += ionexRecord("  2017     3    15     0     0     0", "EPOCH OF CURRENT MAP");
  const char* const rows[3] = {"  100  110  125  130  140", "  200  215  220 9999  240",
                               "  300  310  320  335  340"};
  for (int k = 0; k < 3; ++k) {
    // South to north writes the rows in reverse: k = 0 gives row 2, latitude 10 - 5 * 2 = 0.
    const int row = northFirst ? k : 2 - k;
    char record[40];
    std::snprintf(record, sizeof record, "  %6.1f   0.0  20.0   5.0 450.0", 10.0 - 5 * row);
    t += ionexRecord(record, "LAT/LON1/LON2/DLON/H") + rows[row] + "\n";
  }
  return t + ionexRecord("     1", "END OF TEC MAP");
}

TEST(IonexFile, BothLatitudeOrdersGiveTheSameMaps) {
  const IonexFile southFirst = parseIonex(oneMap(false), kName);
  const IonexFile northFirst = parseIonex(oneMap(true), kName);
  EXPECT_EQ(southFirst.grid.latitude(0), 0.0);
  EXPECT_EQ(northFirst.grid.latitude(0), 10.0);
  for (double lat : {0.0, 2.5, 7.0, 10.0}) {
    for (double lon : {0.0, 4.0, 9.5, 15.0, 20.0}) {
      // Points next to the 9999 node at latitude 5, longitude 15 can give a status other than ok;
      // then only the statuses must agree.
      const TecValue a = mapTec(southFirst.grid, southFirst.maps[0], lat, lon);
      const TecValue b = mapTec(northFirst.grid, northFirst.maps[0], lat, lon);
      EXPECT_EQ(a.status, b.status) << lat << " " << lon;
      if (a.status == TecStatus::ok) {
        EXPECT_NEAR(a.tec, b.tec, 1e-12) << lat << " " << lon;
      }
    }
  }
  // Latitude 10, longitude 10 falls on a node: the third value of the latitude-10 row, 125, at
  // exponent -1 is 12.5.
  EXPECT_EQ(mapTec(southFirst.grid, southFirst.maps[0], 10.0, 10.0).tec, 12.5);
}

// A global grid of 19 longitudes (two lines per row), its row records with
// the sign of -180.0 touching the latitude, as fixed-width writers leave it.
std::string globalIonex(double lon1, double lon2) {
  // Longitudes lon1 to lon2 in steps of 20 make 19 values per row, written 16 to a line.
  char lonLine[64], row[64];
  std::snprintf(lonLine, sizeof lonLine, "  %6.1f%6.1f  20.0", lon1, lon2);
  std::string t = ionexRecord("     1.1            IONOSPHERE MAPS     MIX", "IONEX VERSION / TYPE");
  t += ionexRecord("     1", "# OF MAPS IN FILE");
  t += ionexRecord("    10.0 -10.0 -10.0", "LAT1 / LAT2 / DLAT");
  t += ionexRecord(lonLine, "LON1 / LON2 / DLON");
  t += ionexRecord("", "END OF HEADER");
  t += ionexRecord("     1", "START OF TEC MAP");
  t += ionexRecord("  2017     3    15     0     0     0", "EPOCH OF CURRENT MAP");
  for (int r = 0; r < 3; ++r) {
    // %6.1f writes -180.0 in all six columns, leaving no blank between it and the latitude before
    // it.
    std::snprintf(row, sizeof row, "  %6.1f%6.1f%6.1f  20.0 450.0", 10.0 - 10 * r, lon1, lon2);
    t += ionexRecord(row, "LAT/LON1/LON2/DLON/H");
    for (int c = 0; c < 19; ++c) {
      // The value of a meridian, whichever way the file counts longitudes.
      const double lon = lon1 + 20 * c;
      // The value depends only on the meridian: -180 and 180 both give (180 mod 360) / 20 = 9. In
      // row 0 that is 100 + 9 = 109, in either convention.
      const int meridian = static_cast<int>(std::fmod(lon + 360.0, 360.0)) / 20;
      char value[16];
      std::snprintf(value, sizeof value, "%5d", 100 * (r + 1) + meridian);
      t += value;
      // A row's values break after the 16th and the 19th, so each row spans two lines.
      if (c % 16 == 15 || c == 18) t += "\n";
    }
  }
  t += ionexRecord("     1", "END OF TEC MAP");
  return t;
}

TEST(IonexFile, GlobalGridsOfBothLongitudeConventions) {
  const IonexFile west = parseIonex(globalIonex(-180, 180), "west.17I");
  const IonexFile east = parseIonex(globalIonex(0, 360), "east.17I");
  EXPECT_EQ(west.grid.lon1, -180.0);
  EXPECT_TRUE(west.grid.wrapsAround());
  EXPECT_TRUE(east.grid.wrapsAround());
  // Index 0 is -180 and index 18 is 180, one meridian, so both hold 109.
  EXPECT_EQ(west.maps[0].tec[18], west.maps[0].tec[0]);  // both ends: the same meridian
  for (double lon : {-175.0, -10.0, 0.0, 5.0, 179.0, 185.0, 350.0}) {
    const TecValue a = mapTec(west.grid, west.maps[0], 5.0, lon);
    const TecValue b = mapTec(east.grid, east.maps[0], 5.0, lon);
    ASSERT_EQ(a.status, TecStatus::ok) << lon;
    EXPECT_NEAR(a.tec, b.tec, 1e-9) << lon;
  }
  // -175 and 185 are one meridian; so are -10 and 350.
  EXPECT_NEAR(mapTec(west.grid, west.maps[0], 5.0, -175.0).tec, mapTec(west.grid, west.maps[0], 5.0, 185.0).tec, 1e-9);
}

// Header records that disagree with the maps read: one warning each, and
// the maps are used as they are.
TEST(IonexFile, HeaderRecordsAgainstTheMaps) {
  // Each case changes one header record so that it disagrees with the two maps the file holds.
  const struct {
    const char* variant;
    std::string text;
    std::string warning;
  } cases[] = {
      {"fewer maps than announced", withLine(7, ionexRecord("     3", "# OF MAPS IN FILE")),
       "small.17I: holds 2 maps, its header announces 3; using the maps it holds"},
      {"another first epoch", withLine(4, ionexRecord("  2017     3    14     0     0     0", "EPOCH OF FIRST MAP")),
       "small.17I: EPOCH OF FIRST MAP is 2017-03-14T00:00, its first map is of 2017-03-15T00:00; using the maps' epochs"},
      {"another last epoch", withLine(5, ionexRecord("  2017     3    15     4     0     0", "EPOCH OF LAST MAP")),
       "small.17I: EPOCH OF LAST MAP is 2017-03-15T04:00, its last map is of 2017-03-15T02:00; using the maps' epochs"},
      {"another interval", withLine(6, ionexRecord("  3600", "INTERVAL")),
       "small.17I: INTERVAL is 3600 s, but 1 of 1 steps between its maps differ (the first: 2017-03-15T00:00 to "
       "2017-03-15T02:00)"},
  };
  for (const auto& c : cases) {
    const IonexFile file = parseIonex(c.text, kName);
    EXPECT_EQ(file.maps.size(), 2u) << c.variant;
    // Exactly one warning, and the two maps are still read.
    EXPECT_EQ(file.warnings, std::vector<std::string>{c.warning}) << c.variant;
  }
  // An INTERVAL no two maps are apart gives way to the maps' own step.
  EXPECT_EQ(parseIonex(cases[3].text, kName).step, 7200);
}

// A map missing from a file: the file's step stays its INTERVAL, so the
// longer step is a gap; the INTERVAL warning names it.
TEST(IonexFile, MissingMapLeavesTheStepOfTheFile) {
  // Maps at 00:00, 02:00 and 06:00: one step matches INTERVAL, so the step stays 7200 s and the
  // four-hour step is warned about as a gap.
  const std::string text = withThirdMap(6);
  const IonexFile file = parseIonex(text, kName);
  EXPECT_EQ(file.step, 7200);
  EXPECT_EQ(file.warnings, std::vector<std::string>{
                               "small.17I: INTERVAL is 7200 s, but 1 of 2 steps between its maps differ (the first: "
                               "2017-03-15T02:00 to 2017-03-15T06:00)"});
}

TEST(IonexFile, BadInputNamesFileLineAndFault) {
  // Binary bytes that hold NULs, so the length of 18 is passed explicitly.
  const std::string garbage("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\n\x89PNG\r\n", 18);
  // Each case gives a label, the input, and the message after 'kName:'. The message starts with
  // the line of the fault. Truncating with firstLines makes the error cite the last kept line or
  // the one after it.
  const struct {
    const char* variant;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty", "", "1: not an IONEX file: the first record is not 'IONEX VERSION / TYPE'"},
      {"binary garbage", garbage, "1: not an IONEX file: the first record is not 'IONEX VERSION / TYPE'"},
      {"version 2", withLine(1, ionexRecord("     2.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE")),
       "1: IONEX version 2 is not read (versions 1.0 and 1.1 are)"},
      {"a 3-D file", withLine(8, ionexRecord("     3", "MAP DIMENSION")),
       "8: 3-D maps (MAP DIMENSION 3) are not read; use a file of 2-D maps"},
      {"several heights", withLine(9, ionexRecord("   100.0 500.0 100.0", "HGT1 / HGT2 / DHGT")),
       "9: maps at several heights (HGT1 / HGT2 / DHGT) are 3-D maps, which are not read"},
      {"a letter in a header number", withLine(10, ionexRecord("    10.0   0.0  -5.O", "LAT1 / LAT2 / DLAT")),
       "10: '-5.O' is not a number in 'LAT1 / LAT2 / DLAT'"},
      {"a header record short of values", withLine(10, ionexRecord("    10.0   0.0", "LAT1 / LAT2 / DLAT")),
       "10: 'LAT1 / LAT2 / DLAT' holds 2 values, 3 expected"},
      {"latitudes not in whole steps", withLine(10, ionexRecord("    10.0   0.0  -3.0", "LAT1 / LAT2 / DLAT")),
       "10: 'LAT1 / LAT2 / DLAT': 10 to 0 is not a whole number of steps of -3"},
      {"latitudes beyond the pole", withLine(10, ionexRecord("    95.0   0.0  -5.0", "LAT1 / LAT2 / DLAT")),
       "10: 'LAT1 / LAT2 / DLAT' lies outside -90..90 degrees"},
      {"an interval of a fraction", withLine(6, ionexRecord("  7200.5", "INTERVAL")),
       "6: '7200.5' is not an integer in 'INTERVAL'"},
      {"an epoch with a fraction of a second", withLine(18, ionexRecord("  2017     3    15     0     0  0.50", "EPOCH OF CURRENT MAP")),
       "18: '0.50' is not an integer in 'EPOCH OF CURRENT MAP'"},
      {"an exponent out of range", withLine(12, ionexRecord("    99", "EXPONENT")),
       "12: EXPONENT 99 lies outside -30..30"},
      {"no longitudes", withoutLines(11, 11), "15: the header has no 'LON1 / LON2 / DLON' record"},
      {"truncated in the header", firstLines(9), "9: the file ends before 'END OF HEADER'"},
      {"no map", firstLines(16), "0"},
      {"truncated inside a map", firstLines(22), "22: the file ends inside TEC map 1"},
      {"truncated inside a row", firstLines(23) + "  300  310", "24: the file ends inside the row at latitude 0 (2 of 5 values)"},
      {"a letter in a value", withLine(22, "  200  21O  220 9999  240"), "22: '21O' is not an integer value"},
      {"a row with too few values", withLine(22, "  200  210  220 9999"), "22: the row at latitude 5 holds 4 of 5 values"},
      {"a row with too many values", withLine(22, "  200  210  220 9999  240  250"),
       "22: the row at latitude 5 holds more than 5 values"},
      {"a row of another latitude", withLine(21, ionexRecord("     4.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H")),
       "21: latitude row 4, expected 5"},
      {"a row of other longitudes", withLine(21, ionexRecord("     5.0   0.0  25.0   5.0 450.0", "LAT/LON1/LON2/DLON/H")),
       "21: the longitudes of the row differ from 'LON1 / LON2 / DLON'"},
      {"a row before the epoch", withoutLines(18, 18), "18: a latitude row before 'EPOCH OF CURRENT MAP'"},
      {"a map short of rows", withoutLines(23, 24), "23: TEC map 1 ends after 2 of 3 latitude rows"},
      {"an impossible date", withLine(18, ionexRecord("  2017    13    15     0     0     0", "EPOCH OF CURRENT MAP")),
       "18: 'EPOCH OF CURRENT MAP' is not a valid date and time"},
      {"an epoch out of order", withLine(27, ionexRecord("  2017     3    14    23     0     0", "EPOCH OF CURRENT MAP")),
       "27: map epoch 2017-03-14T23:00 is not after the previous map's (2017-03-15T00:00)"},
      {"a stray line between maps", withLine(26, "  1 2 3"), "26: 'START OF TEC MAP' or 'END OF FILE' expected"},
      {"a stray line inside a map", withLine(25, "garbage"), "25: unexpected line in TEC map 1"},
      {"truncated inside an RMS map", firstLines(39), "39: the file ends inside an RMS MAP"},
  };
  for (const auto& c : cases) {
    try {
      (void)parseIonex(c.text, kName);
      ADD_FAILURE() << c.variant << ": no error";
    } catch (const InputError& error) {
      // The marker "0" stands for the one error that has no line number: a file without any TEC
      // map.
      const std::string expected =
          c.message == "0" ? kName + ": holds no TEC map" : kName + ":" + c.message;
      EXPECT_EQ(error.what(), expected) << c.variant;
    }
  }
}

}  // namespace
}  // namespace vprf::testing
