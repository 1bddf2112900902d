/*
 * Tests parseGiro, which reads a GIRO-style export into a GiroFile. The input is a '# Location:'
 * station line, a '#Time ...' column header, and then one record per time. The tests check the
 * small fixture's station and records, and that header variants and column orders read alike.
 * Error answers and files without data lines give noData with a reason rather than an error. A
 * repeated time is dropped and counted. Each malformed input raises an InputError whose text is
 * kName, a colon and the line number of the fault.
 */
#include <vprf/giro.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "realdata/fixtures.hpp"
#include "realdata/utc_time.hpp"
#include "support/fixture_text.hpp"
#include <vprf/errors.hpp>

namespace vprf::testing {
namespace {

// Passed as the file name; every expected error in BadInputNamesFileLineAndFault starts with it
// and a colon.
const std::string kName = "RL052.txt";

// Seconds since 2000 of a time on 2017-03-15, the fixture's day; for example, at(0, 7, 30.0) is
// the second record's 00:07:30.
double at(int hour, int minute, double second) {
  return secondsSince2000({2017, 3, 15, hour, minute, second});
}

TEST(GiroFile, ReadsStationAndRecords) {
  // The fixture holds six records; checks below pick the second one and a few others that show
  // special cases.
  const GiroFile file = parseGiro(smallGiro(), kName);
  EXPECT_FALSE(file.noData);
  EXPECT_EQ(file.station.code, "RL052");
  EXPECT_EQ(file.station.name, "CHILTON");
  EXPECT_EQ(file.station.latitude, 51.6);
  // 358.7 east comes back as the western value 358.7 - 360 = -1.3, which binary arithmetic gives
  // only approximately, hence EXPECT_NEAR.
  EXPECT_NEAR(file.station.longitude, -1.3, 1e-12);  // 358.7 E
  ASSERT_EQ(file.records.size(), 6u);
  const GiroRecord& second = file.records[1];
  // EXPECT_EQ on doubles: the parsed time must equal secondsSince2000 of the same civil time bit
  // for bit.
  EXPECT_EQ(second.time, at(0, 7, 30.0));
  EXPECT_EQ(second.confidence, 85);
  EXPECT_EQ(second.foF2, 3.4);
  EXPECT_EQ(second.hmF2, 270.5);
  EXPECT_EQ(second.line, 10u);
  // A '---' value becomes NaN, so a missing value is tested with isnan rather than compared.
  EXPECT_TRUE(std::isnan(file.records[2].hmF2));
  // Special confidence codes are stored as the named constants rather than as scores; the range
  // error below names 999 and -1 as accepted besides 0-100.
  EXPECT_EQ(file.records[4].confidence, kManualScaling);
  EXPECT_EQ(file.records[5].confidence, kUnknownConfidence);
}

// Columns in another order, no CS column, qualifiers left empty after a
// missing value, a station south and west, fractions of a second.
TEST(GiroFile, ColumnsInAnyOrderAndEmptyQualifiers) {
  // No CS column, and two columns after the time in the order hmF2 then foF2. A '---' may stand
  // without its qualifier, so the first two records hold 3 fields where the header names 4. The
  // second time has no fraction at all.
  const std::string text =
      "# Location: GEO 12.5S 75.3W, URSI-Code JI91J JICAMARCA\n"
      "#Time                       hmF2 QD   foF2 QD\n"
      "2017-03-15T00:00:00.250Z    ---       8.125 //\n"
      "2017-03-15T00:15:00Z      301.5 //    ---\n"
      "2017-03-15T00:30:00.000Z  302.5 /E    8.250 A/\n";
  const GiroFile file = parseGiro(text, kName);
  // S and W hemispheres give negative values: 12.5S is -12.5 and 75.3W is -75.3.
  EXPECT_EQ(file.station.latitude, -12.5);
  EXPECT_EQ(file.station.longitude, -75.3);
  ASSERT_EQ(file.records.size(), 3u);
  // A fraction of .250 s is kept: 00:00:00.250 is at(0, 0, 0.25).
  EXPECT_EQ(file.records[0].time, at(0, 0, 0.25));
  EXPECT_TRUE(std::isnan(file.records[0].hmF2));
  EXPECT_EQ(file.records[0].foF2, 8.125);
  EXPECT_EQ(file.records[1].hmF2, 301.5);
  EXPECT_TRUE(std::isnan(file.records[1].foF2));
  EXPECT_EQ(file.records[2].foF2, 8.25);
  // Without a CS column the confidence is kUnknownConfidence, whatever the qualifier letters
  // ('/E', 'A/').
  EXPECT_EQ(file.records[2].confidence, kUnknownConfidence);
}

// The station line and the column header as DIDBase writes them today and
// wrote them before: every variant reads to the fixture's station and records.
TEST(GiroFile, HeaderStylesReadAlike) {
  // Each case rewrites one piece of the fixture with `replaced`; the result must give the same
  // station and records as this reference.
  const GiroFile reference = parseGiro(smallGiro(), kName);
  const std::string location = "# Location: GEO 51.6N 358.7E, URSI-Code RL052 CHILTON";
  const std::string header = "#Time                     CS   foF2 QD   MUFD QD   hmF2 QD   foE QD";
  // Each case holds a label for failure messages, the exact text to find in the fixture, and its
  // substitute. The last case shows that qualifiers are read as free tokens of any letters or
  // length.
  const struct {
    const char* variant;
    std::string from, to;
  } cases[] = {
      {"today's station line", location, "# Location: GEO ( 51.6 N   358.7 E ), URSI-Code RL052, CHILTON"},
      {"parentheses without blanks", location, "# Location: GEO (51.6N 358.7E), URSI-Code RL052 CHILTON"},
      {"a signed longitude", location, "# Location: GEO 51.6N -1.3E, URSI-Code RL052 CHILTON"},
      {"a western longitude", location, "# Location: GEO 51.6 N 1.3 W, URSI-Code RL052 CHILTON"},
      {"a comma after the code", location, "# Location: GEO 51.6N 358.7E, URSI-Code RL052, CHILTON"},
      {"a blank after the hash of the header", header,
       "# Time                    CS   foF2 QD   MUFD QD   hmF2 QD   foE QD"},
      {"a comment line after the header", header, header + "\n#"},
      {"other qualifier letters", "3.400 //  10.40 //  270.5 //   1.20 //", "3.400 __  10.40 /   270.5 _   1.20 AB"},
  };
  // A parse error is recorded with its variant and the loop moves on, so one failing variant does
  // not hide the others.
  for (const auto& c : cases) {
    GiroFile file;
    try {
      file = parseGiro(replaced(smallGiro(), c.from, c.to), kName);
    } catch (const InputError& error) {
      ADD_FAILURE() << c.variant << ": " << error.what();
      continue;
    }
    EXPECT_EQ(file.station.code, "RL052") << c.variant;
    EXPECT_EQ(file.station.name, "CHILTON") << c.variant;
    EXPECT_EQ(file.station.latitude, 51.6) << c.variant;
    EXPECT_NEAR(file.station.longitude, -1.3, 1e-12) << c.variant;
    // ASSERT stops the whole test here, since indexing the reference below needs equal sizes.
    ASSERT_EQ(file.records.size(), reference.records.size()) << c.variant;
    for (std::size_t k = 0; k < file.records.size(); ++k) {
      const GiroRecord &a = file.records[k], &b = reference.records[k];
      EXPECT_EQ(a.time, b.time) << c.variant;
      EXPECT_EQ(a.confidence, b.confidence) << c.variant;
      // NaN never equals NaN, so a missing value matches only when both sides are NaN.
      EXPECT_TRUE(a.foF2 == b.foF2 || (std::isnan(a.foF2) && std::isnan(b.foF2))) << c.variant;
      EXPECT_TRUE(a.hmF2 == b.hmF2 || (std::isnan(a.hmF2) && std::isnan(b.hmF2))) << c.variant;
    }
  }
  // The code of today's station line is read without its comma.
  EXPECT_EQ(parseGiro("# Location: GEO ( 50.0 N    14.6 E ), URSI-Code PQ052, PRUHONICE\n", kName).station.code,
            "PQ052");
}

// What the data centre answers when it has no data: never a station.
TEST(GiroFile, ExportsWithoutDataAreNoData) {
  // The fixture's comment and header lines, cut just before its first record (00:00:00 with CS
  // 90).
  const std::string head = smallGiro().substr(0, smallGiro().find("2017-03-15T00:00:00.000Z  90"));
  // Each case gives a label, the whole input, and the expected noDataReason. That reason is the
  // error or status line itself, "an empty file", or "no data lines". An error status after a full
  // header still counts as no data.
  const struct {
    const char* variant;
    std::string text;
    std::string reason;
  } cases[] = {
      {"an error line", "ERROR: no data found for the station in the interval\n",
       "ERROR: no data found for the station in the interval"},
      {"a bare error status", head + "# STATUS: ERROR\n", "# STATUS: ERROR"},
      {"today's error status", "# STATUS: ERROR (No measurement data found for the query)\n",
       "# STATUS: ERROR (No measurement data found for the query)"},
      {"an empty file", "", "an empty file"},
      {"comments alone", head, "no data lines"},
      {"blank lines alone", "\n  \n", "no data lines"},
  };
  for (const auto& c : cases) {
    // None of these throws: a reply without data is a GiroFile with noData set and no records.
    const GiroFile file = parseGiro(c.text, kName);
    EXPECT_TRUE(file.noData) << c.variant;
    EXPECT_TRUE(file.records.empty()) << c.variant;
    EXPECT_EQ(file.noDataReason, c.reason) << c.variant;
  }
}

TEST(GiroFile, RepeatedTimeIsCountedAndLeftOut) {
  // The appended record repeats the last fixture time 00:37:30 with foF2 9.999. It is left out and
  // counted, and the last record keeps its first foF2 of 3.8.
  const std::string text = smallGiro() + "2017-03-15T00:37:30.000Z  90  9.999 //  10.80 //  274.0 //    --- //\n";
  const GiroFile file = parseGiro(text, kName);
  EXPECT_EQ(file.records.size(), 6u);
  EXPECT_EQ(file.duplicates, 1);
  EXPECT_EQ(file.records.back().foF2, 3.8);
}

TEST(GiroFile, BadInputNamesFileLineAndFault) {
  const std::string g = smallGiro();
  const std::string line10 = "2017-03-15T00:07:30.000Z  85  3.400 //  10.40 //  270.5 //   1.20 //";
  const std::string line9 = "2017-03-15T00:00:00.000Z  90  3.325 //  10.20 //  268.0 //    --- //";
  const struct {
    const char* variant;
    std::string text;
    std::string message;
  } cases[] = {
      {"no location", replaced(g, "# Location: GEO 51.6N 358.7E, URSI-Code RL052 CHILTON\n", ""),
       "8: no '# Location:' line before the data"},
      {"an unreadable position", replaced(g, "51.6N", "51.6X"),
       "3: the station position in '# Location:' cannot be read (e.g. 'GEO 51.6N 358.7E')"},
      {"a latitude beyond the pole", replaced(g, "51.6N", "91.0N"),
       "3: the station position in '# Location:' cannot be read (e.g. 'GEO 51.6N 358.7E')"},
      {"no column header", replaced(g, "#Time                     CS   foF2 QD   MUFD QD   hmF2 QD   foE QD\n", ""),
       "8: no column header ('#Time CS foF2 QD hmF2 QD ...') before the data"},
      {"no hmF2 column", replaced(g, "hmF2 QD", "hmF1 QD"), "8: the column header names no hmF2 column"},
      {"no foF2 column", replaced(g, "foF2 QD", "foF1 QD"), "8: the column header names no foF2 column"},
      {"a qualifier column first", replaced(g, "#Time                     CS", "#Time QD CS"),
       "8: a 'QD' column that follows no value column"},
      {"an impossible time", replaced(g, "2017-03-15T00:07:30.000Z", "2017-03-15T25:07:30.000Z"),
       "10: '2017-03-15T25:07:30.000Z' is not a UTC time (e.g. 2017-03-15T00:07:30.000Z)"},
      {"a local time", replaced(g, "2017-03-15T00:07:30.000Z", "15.03.2017 00:07:30"),
       "10: '15.03.2017' is not a UTC time (e.g. 2017-03-15T00:07:30.000Z)"},
      {"a letter in a number", replaced(g, "3.400", "3.4O0"), "10: '3.4O0' is not a number in column foF2"},
      {"a confidence score out of range", replaced(g, "  85  3.400", " 150  3.400"),
       "10: confidence score '150' is not 0-100, 999 or -1"},
      {"a record short of fields", replaced(g, line10, "2017-03-15T00:07:30.000Z  85  3.400 //"),
       "10: 3 fields after the time, the column header names 9"},
      {"a record with a field too many", replaced(g, line10, line10 + " 7"),
       "10: 10 fields after the time, the column header names 9"},
      {"truncated mid-record", g.substr(0, g.size() - 20), "14: 5 fields after the time, the column header names 9"},
      {"times out of order", replaced(g, line9 + "\n" + line10, line10 + "\n" + line9),
       "10: time 2017-03-15T00:00:00.000Z is before the previous record's"},
  };
  // Every case must throw InputError; a parse that returns is itself a failure.
  for (const auto& c : cases) {
    try {
      (void)parseGiro(c.text, kName);
      ADD_FAILURE() << c.variant << ": no error";
    } catch (const InputError& error) {
      // error.what() is compared as a string with the file name, a colon and the case's message.
      EXPECT_EQ(error.what(), kName + ":" + c.message) << c.variant;
    }
  }
}

}  // namespace
}  // namespace vprf::testing
