/*
 * Tests of the observation readers: the ionPrf netCDF reader on a real COSMIC profile and on small
 * files written by writeNetcdf, the CSV point-table parser, and the selection and text of sounding
 * files. Each reader returns an ObservationFile that holds the kept points, the number of levels
 * or rows read, and a leftOut tally with one counter per reason. A file that cannot be read throws
 * InputError; its message starts with the file name, and for tables also the line number.
 * SoundingSelection drops points outside a box first, near() then picks one epoch's window, and
 * soundingFileText writes the chosen span in a given layout.
 */
#include <vprf/observations.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "realdata/netcdf_fixture.hpp"
#include "realdata/record_text.hpp"
#include "realdata/sounding_file.hpp"
#include "realdata/utc_time.hpp"
#include "support/fixture_text.hpp"
#include "support/scratch_dir.hpp"

namespace vprf::testing {
namespace {

const std::string kRealProfile =
    std::string(VPRF_SOURCE_DIR) + "/tests/realdata/data/ionPrf_C006.2008.319.07.40.G28.nc";

// Expected times go through the same secondsSince2000 conversion as the readers, so the exact
// EXPECT_EQ on doubles holds.
double at(int year, int month, int day, int hour, int minute, double second) {
  return secondsSince2000({year, month, day, hour, minute, second});
}

// The real COSMIC profile: 419 levels from 68 to 787 km, the 22 lowest with
// negative densities (7 of them below 85 km), each level at its own place.
TEST(ObservationFile, RealIonPrfProfile) {
  for (const std::string& name : {kRealProfile}) {
    const ObservationFile f = readObservations(name);
    EXPECT_EQ(f.profiles, 1);
    EXPECT_EQ(f.pointsRead, 419);
    EXPECT_EQ(f.leftOut.densityNotPositive, 22);
    // The total equals the density count alone, so no other reason removed a level: 419 - 22 = 397
    // points kept.
    EXPECT_EQ(f.leftOut.total(), 22);
    ASSERT_EQ(f.points.size(), 397u);
    // The float values as stored (netCDF4 in Python reads the same).
    const ObservedPoint& first = f.points.front();
    // These are the stored floats widened to double, so exact equality is the right test.
    EXPECT_EQ(first.time, at(2008, 11, 14, 7, 41, 13.0));
    EXPECT_EQ(first.height, 121.47557067871094);
    EXPECT_EQ(first.latitude, 71.5973129272461);
    EXPECT_EQ(first.longitude, 58.4203987121582);
    EXPECT_EQ(first.density, 1078.8101806640625);
    const ObservedPoint& last = f.points.back();
    EXPECT_EQ(last.height, 786.6598510742188);
    EXPECT_EQ(last.density, 3121.37158203125);
    EXPECT_EQ(last.profile, 0);
  }
  // Compressed, the same points.
  ScratchDir dir;
  // The same bytes, gzip-compressed; readIonPrf must yield the same 397 points from them.
  const std::string gz = dir.write("p.nc.gz", compressedBy("gzip", readWholeFile(kRealProfile)));
  const ObservationFile unpacked = readIonPrf(gz);
  EXPECT_EQ(unpacked.points.size(), 397u);
  EXPECT_EQ(unpacked.points.back().density, 3121.37158203125);
}

// writeNetcdf stores "second" as a double and every other key as an int, so 30.5 survives and the
// others are whole.
const std::map<std::string, double> kTime = {{"year", 2017}, {"month", 3}, {"day", 16},
                                             {"hour", 12},   {"minute", 5}, {"second", 30.5}};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Height 300, latitude 50 and longitude 10 on every level, so only the density decides unless a
// test overwrites one index.
std::vector<Variable> levels(std::vector<float> density) {
  const std::size_t n = density.size();
  return {{"MSL_alt", std::vector<float>(n, 300.0f)},
          {"GEO_lat", std::vector<float>(n, 50.0f)},
          {"GEO_lon", std::vector<float>(n, 10.0f)},
          {"ELEC_dens", std::move(density)}};
}

// Every reason a level is left out, each counted once.
TEST(ObservationFile, LevelsLeftOutByReason) {
  ScratchDir dir;
  // Index 0 is kept. Index 1 (NaN) and index 2 (the -999 fill) are missing, index 3 is too large
  // and index 4 (zero) is not positive. Indices 5 to 9 take the edits below. Totals: missing 3,
  // too large 1, not positive 2, height 1, off the globe 2, plus 1 kept, which makes 10 read.
  std::vector<Variable> v = levels({1e5f, kNaN, -999.0f, 2e8f, 0.0f, 1e5f, 1e5f, 1e5f, 1e5f, -5.0f});
  v[0].values[5] = 84.9f;     // height below 85 km
  v[1].values[6] = 91.0f;     // latitude off the globe
  v[0].values[7] = -999.0f;   // a height fill value
  v[2].values[8] = 370.0f;    // longitude off the globe
  v[0].values[9] = 20001.0f;  // both too high and negative: the density counts
  const ObservationFile f = readIonPrf(writeNetcdf(dir.name("ionPrf.nc"), kTime, v));
  EXPECT_EQ(f.pointsRead, 10);
  ASSERT_EQ(f.points.size(), 1u);
  EXPECT_EQ(f.points[0].time, at(2017, 3, 16, 12, 5, 30.5));
  EXPECT_EQ(f.leftOut.missing, 3);          // NaN, density fill, height fill
  EXPECT_EQ(f.leftOut.densityTooLarge, 1);  // 2e8 lies inside the valid range
  EXPECT_EQ(f.leftOut.densityNotPositive, 2);
  EXPECT_EQ(f.leftOut.heightOutside, 1);
  EXPECT_EQ(f.leftOut.offTheGlobe, 2);
}

// Files that cannot be read: the file named, and the variable or attribute.
TEST(ObservationFile, UnreadableIonPrf) {
  ScratchDir dir;
  std::vector<Variable> shortLatitude = levels({1e5f, 2e5f});
  shortLatitude[1].values.pop_back();
  std::vector<Variable> noDensity = levels({1e5f});
  // The last variable from levels() is ELEC_dens, so this file lacks only the density.
  noDensity.pop_back();
  std::map<std::string, double> noYear = kTime;
  noYear.erase("year");
  std::map<std::string, double> month13 = kTime;
  month13["month"] = 13;
  std::map<std::string, double> secondTooLarge = kTime;
  secondTooLarge["second"] = 61.0;
  struct Case {
    std::map<std::string, double> attributes;
    std::vector<Variable> variables;
    std::string message;
  };
  const std::vector<Case> cases = {
      {kTime, noDensity, "no variable 'ELEC_dens' (an ionPrf file holds MSL_alt, GEO_lat, GEO_lon and ELEC_dens)"},
      {kTime, shortLatitude, "variable 'GEO_lon' holds 2 values, 'GEO_lat' 1"},
      {noYear, levels({1e5f}), "no global attribute 'year' (the time of the profile)"},
      {month13, levels({1e5f}), "global attributes year, month, day, hour, minute and second are no valid UTC time"},
      {secondTooLarge, levels({1e5f}),
       "global attributes year, month, day, hour, minute and second are no valid UTC time"},
  };
  for (const Case& c : cases) {
    // Every case reuses one name; NC_CLOBBER in writeNetcdf overwrites the previous file.
    const std::string name = writeNetcdf(dir.name("ionPrf.nc"), c.attributes, c.variables);
    try {
      readObservations(name);
      ADD_FAILURE() << c.message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), name + ": " + c.message);
    }
  }
  // The real file cut short, or with its header damaged (a name 4 GB long,
  // the 64-bit offsets of CDF-2 announced).
  const std::string real = readWholeFile(kRealProfile);
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {real.substr(0, real.size() / 2), "variable 'GEO_lon' cannot be read (a truncated file?)"},
      {real.substr(0, 200), "not a readable netCDF file, damaged or cut short (its header does not fit in it)"},
      {real.substr(0, 16) + std::string("\xf0\0\0\0", 4) + real.substr(20),
       "not a readable netCDF file, damaged or cut short (its header does not fit in it)"},
      {"CDF\x02" + real.substr(4), "not a readable netCDF file, damaged or cut short (its header does not fit in it)"},
      {replaced(real, "ELEC_dens", "ELEC_xxxx"),
       "no variable 'ELEC_dens' (an ionPrf file holds MSL_alt, GEO_lat, GEO_lon and ELEC_dens)"},
  };
  for (const auto& [content, message] : damaged) {
    try {
      // The content is parsed from memory; "cut.nc" serves only as the name in messages.
      parseIonPrf(content, "cut.nc");
      ADD_FAILURE() << message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), "cut.nc: " + message);
    }
  }
}

// A CSV table: columns in any order among others, comments, CRLF line ends,
// missing values counted, runs of one time as profiles.
TEST(ObservationFile, PointTable) {
  // Six data rows. The first two are kept. "nan" and the empty height count as missing, -3 as not
  // positive, and longitude 370 as off the globe. The three distinct times form three profiles.
  // The comment line and the blank line are not counted as read.
  const std::string text =
      "# radar-like points\r\n"
      "site,density,height,longitude,latitude,time\r\n"
      "\r\n"
      "A,1.5e5,250,-1.5,52,2017-03-16T12:00:15Z\r\n"
      "A,2.5e5,300.5,-1.5,52,2017-03-16T12:00:15Z\r\n"
      "A,nan,350,-1.5,52,2017-03-16T12:00:15Z\r\n"
      "B,3e4,,10,45,2017-03-16T12:10:00.250\r\n"
      "B,-3,400,10,45,2017-03-16T12:10:00.250\r\n"
      "B,4e4,600,370,45,2017-03-16T12:20:00\r\n";
  const ObservationFile f = parsePointTable(text, "points.csv");
  EXPECT_EQ(f.pointsRead, 6);
  EXPECT_EQ(f.profiles, 3);
  ASSERT_EQ(f.points.size(), 2u);
  // points[1] is the second kept row, the 300.5 km level of site A.
  EXPECT_EQ(f.points[1].time, at(2017, 3, 16, 12, 0, 15.0));
  EXPECT_EQ((std::vector<double>{f.points[1].latitude, f.points[1].longitude, f.points[1].height,
                                 f.points[1].density}),
            (std::vector<double>{52, -1.5, 300.5, 2.5e5}));
  EXPECT_EQ(f.leftOut.missing, 2);
  EXPECT_EQ(f.leftOut.densityNotPositive, 1);
  EXPECT_EQ(f.leftOut.offTheGlobe, 1);
  // A header with no rows gives an empty result, not an error.
  EXPECT_EQ(parsePointTable("time,latitude,longitude,height,density\n", "h.csv").points.size(), 0u);
  // A spreadsheet's byte order mark before the header.
  EXPECT_EQ(parsePointTable("\xEF\xBB\xBFtime,latitude,longitude,height,density\n2017-03-16T12:00:00,5,5,300,1e5\n",
                            "bom.csv")
                .points.size(),
            1u);
}

TEST(ObservationFile, UnreadablePointTable) {
  const std::string header = "time,latitude,longitude,height,density\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "t.csv: empty: no header line naming time, latitude, longitude, height, density"},
      {"# only a comment\n\n", "t.csv: empty: no header line naming time, latitude, longitude, height, density"},
      {"time,latitude,longitude,height\n",
       "t.csv:1: the header names no column 'density' (it needs time, latitude, longitude, height and density)"},
      {header + "2017-03-16T12:00:00,50,10,300\n", "t.csv:2: 4 fields where the header names 5"},
      {header + "2017-03-16 12:00:00,50,10,300,1e5\n",
       "t.csv:2: time '2017-03-16 12:00:00' is not an ISO 8601 UTC time YYYY-MM-DDTHH:MM:SS"},
      {header + "2017-02-30T12:00:00,50,10,300,1e5\n",
       "t.csv:2: time '2017-02-30T12:00:00' is not an ISO 8601 UTC time YYYY-MM-DDTHH:MM:SS"},
      {header + "# a note\n2017-03-16T12:00:00,50,ten,300,1e5\n", "t.csv:3: longitude 'ten' is not a number"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parsePointTable(text, "t.csv");
      ADD_FAILURE() << message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// Points chosen for an epoch within the window and the box, written in the
// layout's numbers.
TEST(SoundingFile, SelectionAndRecords) {
  const double epoch = at(2017, 3, 16, 12, 0, 0.0);
  // Four points. The one at +1799.9996 s is written as 12:30:00, with 0 ms. The one at -1800 s is
  // inside the window. The one at +1800 s falls outside this epoch's window. The one at 10 N lies
  // south of the box.
  std::vector<ObservedPoint> points = {
      {epoch + 1799.9996, 50.0, 10.0, 300.0, 1.5e5, 2},  // rounds to the next second's 0 ms
      {epoch - 1800.0, 40.0, 350.0, 150.25, 2e4, 1},      // 350 E is -10 E, inside
      {epoch + 1800.0, 45.0, 0.0, 400.0, 3e4, 3},         // the next epoch's
      {epoch, 10.0, 0.0, 400.0, 3e4, 4},                  // south of the box
  };
  SoundingSelection selection(points, PrepBox{-30.0, 50.0, 30.0, 72.5});
  EXPECT_EQ(selection.outsideBox(), 1);
  // The window takes -1800 but not +1800, which gives 2 chosen, 1 unused and 1 outside the box.
  const std::span<const ObservedPoint> chosen = selection.near(epoch, 1800.0);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(selection.unused(), 1);
  // The chosen points come out in time order: the 11:30 point first, then the one rounded up to
  // 12:30.
  EXPECT_EQ(soundingFileText(chosen, kSoundingLayoutA),
            "2017  3 16 11 30  0   0   40.0000  -10.0000   150.250 1 2.000000e+04 0 0\n"
            "2017  3 16 12 30  0   0   50.0000   10.0000   300.000 2 1.500000e+05 0 0\n");
  // subspan(1) keeps only the 12:30 point, written in layout B's wider record.
  EXPECT_EQ(soundingFileText(chosen.subspan(1), kSoundingLayoutB),
            "2017  3 16 12 30  0   50.0000 2 0 0   10.0000 0 0 0   300.000 0 0 0 1.500000e+05 0 0 0\n");
}

}  // namespace
}  // namespace vprf::testing
