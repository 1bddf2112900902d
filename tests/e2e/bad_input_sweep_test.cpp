// Malformed variants of every input file of the system, run end to end. Each
// case names the file, what is wrong with it and what the run must do: stop
// with its diagnostic and exit status 2, print the documented rejection
// line, or skip the bad part silently, and never crash, hang or read outside
// a table. The job list holds two jobs: the first has good files, the second
// (or the whole run, for the configuration and model data files) meets the
// malformed one, so every case also shows that the lines written before a
// fatal stop are complete and that a job after a skipped part goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "realdata/fixtures.hpp"
#include "realdata/netcdf_fixture.hpp"
#include "realdata/record_text.hpp"
#include "support/run_fixture.hpp"
#include "support/fixture_text.hpp"

namespace vprf::testing {
namespace {

namespace fs = std::filesystem;

// The working directories of the sweep: a run mode with its inputs.
enum class Scenario {
  series,          // mode 0: station series (kind 0) to output lines
  seriesKind1,     // mode 10: station series of twelve reals
  maps,            // mode 22: station tables and TEC maps to grid stacks
  gridSoundings,   // mode 33, mapSwitch 0: grid stacks, then the soundings
  tableSoundings,  // mode 33, mapSwitch -1: station tables, then the soundings
};

const char* const kJob1 = "201703151200";
const char* const kJob2 = "201703161200";

const std::string kSeries =
    "2017 3 15 12 0 50.0 14.6 7.0 280.0 1.5 15.0 4.5\n"
    "2017 3 15 13 0 51.0 15.6 7.5 290.0 2.5 16.0 5.5\n";
const std::string kSeriesKind1 =
    "2017 3 15 12 0 50.0 14.6 7.0 280.0 1.5 15.0 4.5\n"
    "2017. 3. 15. 13.5 0. 51.0 15.6 7.5 290.0 2.5 16.0 5.5\n";
// Station table of input kind 2: date, maglat, lat, lon, foF2, hmF2, Hs, tH, Hp, TEC.
const std::string kStationTable =
    "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 0 0 0 15.0\n"
    "2017 3 16 12 0  40.0 45.0 15.0  8.0 270.0 0 0 0 16.0\n"
    "2017 3 16 12 0  50.0 55.0 25.0  6.0 300.0 0 0 0 14.0\n";
// The same stations with a tenth value, for the sounding tables.
const std::string kSoundingTable =
    "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 40 700 300 15.0 99\n"
    "2017 3 16 12 0  40.0 45.0 15.0  8.0 270.0 40 700 300 16.0 99\n"
    "2017 3 16 12 0  50.0 55.0 25.0  6.0 300.0 40 700 300 14.0 99\n";
const std::string kTecMap =
    "DSAA\n    3    3\n -30 50\n 30 72.5\n 123 123\n123 123 123\n123 123 123\n123 123 123\n";
// One grid of a stack: 3 x 3 nodes over the default box, every node v.
std::string grid(const std::string& v) {
  return "DSAA\n 3 3\n-30 50\n30 72.5\n" + v + " " + v + "\n" + v + " " + v + " " + v + "\n" +
         v + " " + v + " " + v + "\n" + v + " " + v + " " + v + "\n";
}
const std::string kGridStack =
    grid("7") + grid("280") + grid("40") + grid("700") + grid("300") + grid("15");
// Layout A soundings: seven integers, lat, lon, height, a carried value,
// the observed density, two carried values.
const std::string kSoundings =
    "2017 3 16 12 0 30 0 50.0 5.0 600.0 1 5.0e4 0 0\n"
    "2017 3 16 12 1 0 0 55.0 25.0 900.0 2 1.0e4 0 0\n";

// Small grids and no Hs search keep the runs short.
std::string configFor(Scenario s) {
  const char* mode = "0";
  const char* switches = "0 0";
  switch (s) {
    case Scenario::series: break;
    case Scenario::seriesKind1: mode = "10"; break;
    case Scenario::maps: mode = "22"; break;
    case Scenario::gridSoundings: mode = "33"; switches = "-1 0"; break;
    case Scenario::tableSoundings: mode = "33"; switches = "-1 -1"; break;
  }
  return configText(std::string("1e-16 2.2 2.5 0.05 0.01 1.5 1.0 ") + switches + " 50 0 " + mode +
                        " 0",
                    kDefaultGroup2, "5 6 9 8");
}

// The job input of a scenario, its directory prefix and the output's.
struct Job {
  std::string inputPrefix, outputPrefix, input;
};
Job jobOf(Scenario s) {
  switch (s) {
    case Scenario::series: return {"tid/I", "ion/I", kSeries};
    case Scenario::seriesKind1: return {"tid/I", "ion/I", kSeriesKind1};
    case Scenario::maps: return {"ion/I", "grd/G", kStationTable};
    case Scenario::gridSoundings: return {"grd/G", "dat/D", kGridStack};
    case Scenario::tableSoundings: return {"grd/G", "dat/D", kSoundingTable};
  }
  return {};
}

// Lays out the working directory with good files for both jobs.
void prepare(const WorkDir& dir, Scenario s) {
  dir.writeConstantModels();
  dir.write("VPRF.INI", configFor(s));
  dir.write("VPRF.INP", std::string("tec/T") + kJob1 + ".dat\ntec/T" + kJob2 + ".dat\n");
  const Job job = jobOf(s);
  for (const char* stamp : {kJob1, kJob2}) {
    dir.write(job.inputPrefix + stamp + ".dat", job.input);
    dir.write(std::string("tec/T") + stamp + ".dat", kTecMap);
    dir.write(std::string("dmt/D") + stamp + ".dat", kSoundings);
  }
  for (const char* out : {"ion", "grd", "dat"}) dir.makeDir(out);
}

// The job summary line: job number, records profiled, soundings, records read.
std::string summary(int job, int profiled, int soundings, int read) {
  char line[40];
  std::snprintf(line, sizeof line, " %8d%8d%8d%8d", job, profiled, soundings, read);
  return line;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}
// The text up to and including the first occurrence of `mark`.
std::string cutAfter(const std::string& text, const std::string& mark) {
  return text.substr(0, text.find(mark) + mark.size());
}
std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += line;
  return text;
}
// The start of an executable and of a picture: four lines, the last without
// its line end.
const std::string kGarbage("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\n\x89PNG\r\n\x1a\n\0\x13\xc3", 24);

// A TEC map or grid of nx x ny nodes, all 1.
std::string gridOfSize(int nx, int ny) {
  std::string text = "DSAA\n" + std::to_string(nx) + " " + std::to_string(ny) + "\n-30 50\n30 72.5\n1 1\n";
  for (int j = 0; j < ny; ++j) text += repeated(" 1", nx) + "\n";
  return text;
}

// A term model file with `terms` constant terms.
std::string termModel(int terms) {
  std::string text =
      "0 12 -1 1\n0 24 -1 1\n-90 90 -1 1\n-50 50 -1 1\n-1 1 -1 1\n-1 1 -1 1\n0 1 0 1\n"
      "0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 0 6\n";
  for (int t = 1; t <= terms; ++t) text += std::to_string(t) + " 1 1 1 1 1 1 " + (t == 1 ? "6.0" : "0") + "\n";
  return text;
}
const std::string kTensorModel =
    "0 12 -1 1\n0 24 -1 1\n-90 90 -1 1\n0 1000 -1 1\n0 1000 -1 1\n0 1 1\n0 1 1\n0 1 1\n0 1 1\n"
    "0 1 1\n30.000000\n";
const std::string kThreeInputModel =
    "0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n1.5\n";
const std::string kLatitudeMap = "DSAA\n2 2\n-180 180\n-90 90\n-81 81\n-81 -81\n81 81\n";
const std::string kIndexTable =
    "2017 3 15 10 13 17 20 23 27 30 33 705\n2017 3 16 10 13 17 20 23 27 30 33 705\n";

// How a case spoils its file: new content, an input replaced by a directory,
// an output name taken by a directory, an output directory replaced by a
// regular file, an output that is a full disk (a link to /dev/full), or
// standard output on a full disk.
enum class Make { content, directory, outputIsFile, outputIsDirectory, fullDisk, fullConsole };

struct Case {
  Scenario scenario;
  std::string file;  // path in the working directory
  const char* variant;
  std::string content;
  int exitStatus;
  std::string err;          // exact standard error (empty for status 0)
  std::string line;         // a line standard output must hold, or empty
  std::string lastSummary;  // the second job's summary line, or empty
  Make make = Make::content;
};

std::string input2(Scenario s) { return jobOf(s).inputPrefix + kJob2 + ".dat"; }
const std::string kTec2 = std::string("tec/T") + kJob2 + ".dat";
const std::string kSoundings2 = std::string("dmt/D") + kJob2 + ".dat";
std::string inputError(int unit, const std::string& file, const std::string& fault) {
  return "Input error on unit " + std::to_string(unit) + ", file '" + file + "': " + fault + "\n";
}
std::string cannotOpen(const std::string& file, const std::string& reason) {
  return "Cannot open file '" + file + "': " + reason + "\n";
}
std::string diskFull(int unit, const std::string& file) {
  return "Output error on unit " + std::to_string(unit) + ", file '" + file +
         "': No space left on device\n";
}

std::vector<Case> cases() {
  using S = Scenario;
  const std::string config = configFor(S::series);
  const std::string series2 = input2(S::series);
  const std::string seriesKind1_2 = input2(S::seriesKind1);
  const std::string table2 = input2(S::maps);
  const std::string stack2 = input2(S::gridSoundings);
  const std::string soundingTable2 = input2(S::tableSoundings);
  const std::string ini = "VPRF.INI";
  const std::string tableRow = "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 0 0 0 15.0\n";
  const std::string soundingRow = "2017 3 16 12 0  45.0 50.0  5.0  7.0 280.0 40 700 300 15.0 99\n";
  return {
      // The configuration: every request is made with end and error handling
      // off, so every fault stops the run before any model data file is loaded.
      {S::series, ini, "empty", "", 2, inputError(11, ini, "End of file"), "", ""},
      {S::series, ini, "truncated mid-header", cutAfter(config, "0.05 0.01"), 2,
       inputError(11, ini, "End of file"), "", ""},
      {S::series, ini, "truncated mid-value", cutAfter(config, "1e"), 2,
       inputError(11, ini, "Bad real number in item 1 of list input"), "", ""},
      {S::series, ini, "truncated mid-record (in the text lines)", cutAfter(config, "VPRF.CF4"), 2,
       inputError(11, ini, "End of file"), "", ""},
      {S::series, ini, "letter in a number", replaced(config, "-30 50", "-30 5O"), 2,
       inputError(11, ini, "Bad real number in item 2 of list input"), "", ""},
      {S::series, ini, "overflowing integer", replaced(config, " 50 0 0 0", " 50 0 2147483648 0"), 2,
       inputError(11, ini, "Integer overflow while reading item 12"), "", ""},
      {S::series, ini, "huge repeat count", replaced(config, "5 6 9 8", "300000000*5"), 2,
       inputError(11, ini, "Repeat count overflow in item 1 of list input"), "", ""},
      {S::series, ini, "repeat count at its limit", replaced(config, "5 6 9 8", "200000000*5"), 0,
       "", "", summary(2, 2, 0, 2)},
      {S::series, ini, "binary garbage", kGarbage, 2,
       inputError(11, ini, "Bad real number in item 1 of list input"), "", ""},
      {S::series, ini, "CRLF line ends", crlf(config), 0, "", "", summary(2, 2, 0, 2)},
      {S::series, ini, "a directory", "", 2, cannotOpen(ini, "Is a directory"), "", "",
       Make::directory},

      // The job list: any line is a job name; a name that leads nowhere is a
      // missing input file.
      // Four lines of garbage: four jobs whose input files do not exist.
      {S::series, "VPRF.INP", "binary garbage", kGarbage, 0, "", "", summary(4, 0, 0, 0)},
      {S::series, "VPRF.INP", "truncated mid-record", std::string("tec/T") + kJob1 + ".dat\ntec/T2017031", 0,
       "", " tid/I2017031 NOT EXISTS ", summary(2, 0, 0, 0)},
      {S::series, "VPRF.INP", "CRLF line ends",
       crlf(std::string("tec/T") + kJob1 + ".dat\ntec/T" + kJob2 + ".dat\n"), 0, "", "",
       summary(2, 2, 0, 2)},
      {S::series, "VPRF.INP", "a directory", "", 2, cannotOpen("VPRF.INP", "Is a directory"), "",
       "", Make::directory},

      // The model data files: headers, coefficients and grid rows must be
      // complete and well formed; the record lists of VPRF.SFK and VPRF.CF6
      // end at their first unreadable record.
      {S::series, "VPRF.SFK", "letter in a number", replaced(kIndexTable, "3 16 10", "3 16 1O"), 0,
       "", "           0           1 VPRF.SFK", summary(2, 2, 0, 2)},
      {S::series, "VPRF.SFK", "truncated mid-record", cutAfter(kIndexTable, "3 16 10 13"), 0, "",
       "           0           1 VPRF.SFK", summary(2, 2, 0, 2)},
      {S::series, "VPRF.SFK", "overflowing integer", replaced(kIndexTable, "705\n2017", "99999999999\n2017"),
       0, "", "           0           0 VPRF.SFK", summary(2, 2, 0, 2)},
      {S::series, "VPRF.SFK", "huge repeat count", "2017 3 15 999999999*1\n", 0, "",
       "           0           0 VPRF.SFK", summary(2, 2, 0, 2)},
      {S::series, "VPRF.SFK", "binary garbage", kGarbage, 0, "", "           0           0 VPRF.SFK",
       summary(2, 2, 0, 2)},
      {S::series, "VPRF.SFK", "CRLF line ends", crlf(kIndexTable), 0, "",
       "           0           2 VPRF.SFK", summary(2, 2, 0, 2)},
      {S::series, "VPRF.SFK", "a directory", "", 2, cannotOpen("VPRF.SFK", "Is a directory"), "",
       "", Make::directory},
      {S::series, "VPRF.CF4", "empty", "", 2, inputError(13, "VPRF.CF4", "End of file"), "", ""},
      {S::series, "VPRF.CF4", "truncated mid-header", cutAfter(kTensorModel, "0 24 -1"), 2,
       inputError(13, "VPRF.CF4", "End of file"), "", ""},
      {S::series, "VPRF.CF4", "truncated mid-value", cutAfter(kTensorModel, "30.0000") + "e", 2,
       inputError(13, "VPRF.CF4", "Bad real number in item 1 of list input"), "", ""},
      {S::series, "VPRF.CF4", "letter in a number", replaced(kTensorModel, "-90 90", "-90 9O"), 2,
       inputError(13, "VPRF.CF4", "Bad real number in item 2 of list input"), "", ""},
      {S::series, "VPRF.CF4", "overflowing integer", replaced(kTensorModel, "0 1 1\n30", "0 1 4294967297\n30"),
       2, inputError(13, "VPRF.CF4", "Integer overflow while reading item 3"), "", ""},
      {S::series, "VPRF.CF4", "n above the axis capacity", replaced(kTensorModel, "0 1 1\n30", "0 1 4\n30"),
       2, "Model file 'VPRF.CF4': axis 5 has n = 4, outside 1..3\n", "", ""},
      {S::series, "VPRF.CF4", "binary garbage", kGarbage, 2,
       inputError(13, "VPRF.CF4", "Bad real number in item 1 of list input"), "", ""},
      {S::series, "VPRF.CF4", "CRLF line ends", crlf(kTensorModel), 0, "", "", summary(2, 2, 0, 2)},
      {S::series, "VPRF.CF5", "huge repeat count", replaced(kTensorModel, "30.000000", "2147483647*0.1"),
       2, inputError(13, "VPRF.CF5", "Repeat count overflow in item 1 of list input"), "", ""},
      {S::series, "VPRF.CF5", "n above the axis capacity", replaced(kTensorModel, "0 1 1\n0 1 1\n0 1 1\n0 1 1\n",
                                                                   "0 1 1\n0 1 1\n0 1 8\n0 1 1\n"),
       2, "Model file 'VPRF.CF5': axis 3 has n = 8, outside 1..7\n", "", ""},
      {S::series, "VPRF.CF3", "truncated mid-record", cutAfter(kThreeInputModel, "0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1"),
       2, inputError(13, "VPRF.CF3", "End of file"), "", ""},
      {S::series, "VPRF.CF3", "n above the axis capacity", replaced(kThreeInputModel, "0 1 0 1\n1.5", "0 1 0 9\n1.5"),
       2, "Model file 'VPRF.CF3': axis 3 has n = 9, outside 1..8\n", "", ""},
      {S::series, "VPRF.LAT", "truncated mid-record", cutAfter(kLatitudeMap, "-81 -8"), 2,
       inputError(13, "VPRF.LAT", "End of file"), "", ""},
      {S::series, "VPRF.LAT", "letter in a number", replaced(kLatitudeMap, "81 81\n", "81 8l\n"), 2,
       inputError(13, "VPRF.LAT", "Bad real number in item 2 of list input"), "", ""},
      {S::series, "VPRF.LAT", "42 nodes, beyond the grid", gridOfSize(42, 2), 2,
       "Model file 'VPRF.LAT': grid has nx = 42, outside 2..41\n", "", ""},
      {S::series, "VPRF.LAT", "CRLF line ends", crlf(kLatitudeMap), 0, "", "", summary(2, 2, 0, 2)},
      {S::series, "VPRF.CF6", "truncated mid-header", cutAfter(termModel(1), "0 1 1\n0 1"), 2,
       inputError(13, "VPRF.CF6", "End of file"), "", ""},
      {S::series, "VPRF.CF6", "letter in a term record", termModel(1) + "2 1 1 l 1 1 1 0\n3 9 9 9 9 9 9 0\n",
       0, "", "           0 VPRF.CF6", summary(2, 2, 0, 2)},
      {S::series, "VPRF.CF6", "8193 terms", termModel(8193), 2,
       "Model file 'VPRF.CF6': more than 8192 terms\n", "", ""},
      {S::series, "VPRF.CF6", "CRLF line ends", crlf(termModel(2)), 0, "", "           0 VPRF.CF6",
       summary(2, 2, 0, 2)},

      // Station series: an unreadable record is dropped without a message.
      {S::series, series2, "empty", "", 0, "", "", summary(2, 0, 0, 0)},
      {S::series, series2, "truncated mid-record", cutAfter(kSeries, "51.0 15.6"), 0, "", "",
       summary(2, 1, 0, 1)},
      {S::series, series2, "truncated mid-value", cutAfter(kSeries, "16.0 5.5") + "e", 0, "", "",
       summary(2, 1, 0, 1)},
      {S::series, series2, "letter in a number", replaced(kSeries, "7.0 280", "7.O 280"), 0, "", "",
       summary(2, 1, 0, 1)},
      {S::series, series2, "overflowing integer", replaced(kSeries, "2017 3 15 12", "2017 3 15 4294967308"),
       0, "", "", summary(2, 1, 0, 1)},
      {S::series, series2, "huge repeat count", replaced(kSeries, "50.0 14.6 7.0", "300000000*7.0"), 0,
       "", "", summary(2, 1, 0, 1)},
      {S::series, series2, "repeat count at its limit", replaced(kSeries, "50.0 14.6 7.0 280.0 1.5 15.0 4.5",
                                                                  "200000000*7.0"),
       0, "", "", summary(2, 2, 0, 2)},
      // The garbage's last line runs on into the first record.
      {S::series, series2, "binary garbage", kGarbage + kSeries, 0, "", "", summary(2, 1, 0, 1)},
      {S::series, series2, "CRLF line ends", crlf(kSeries), 0, "", "", summary(2, 2, 0, 2)},
      {S::series, series2, "a directory", "", 2, cannotOpen(series2, "Is a directory"), "", "",
       Make::directory},
      {S::series, "ion/I201703161200.dat", "output is a directory", "", 2,
       cannotOpen("ion/I201703161200.dat", "Is a directory"), "", "", Make::outputIsDirectory},
      {S::series, "VPRF.OUT", "report file is a directory", "", 2,
       cannotOpen("VPRF.OUT", "Is a directory"), "", "", Make::outputIsDirectory},
      {S::series, "ion", "output directory is a file", "", 2,
       cannotOpen("ion/I201703151200.dat", "Not a directory"), "", "", Make::outputIsFile},
      {S::seriesKind1, seriesKind1_2, "date values beyond the integer range",
       replaced(kSeriesKind1, "2017 3 15 12", "2017 3 15 1e300") + "nan 3 15 12 0 50 14 7 280 0 15 0\n",
       0, "", "", summary(2, 1, 0, 1)},
      {S::seriesKind1, seriesKind1_2, "letter in a number", replaced(kSeriesKind1, "15.6 7.5", "15.6 7,5x"),
       0, "", "", summary(2, 1, 0, 1)},

      // Station tables of the maps: the table ends at the first unreadable row.
      {S::maps, table2, "truncated mid-record", cutAfter(kStationTable, "6.0 300.0"), 0, "", "",
       summary(2, 0, 0, 2)},
      {S::maps, table2, "letter in a number", replaced(kStationTable, "8.0 270.0", "8.0 27O.0"), 0, "",
       "", summary(2, 0, 0, 1)},
      {S::maps, table2, "overflowing integer", replaced(kStationTable, "2017 3 16 12 0  40.0", "2017 3 16 12 99999999999  40.0"),
       0, "", "", summary(2, 0, 0, 1)},
      {S::maps, table2, "huge repeat count", replaced(kStationTable, "40.0 45.0", "999999999*45.0"), 0,
       "", "", summary(2, 0, 0, 1)},
      {S::maps, table2, "binary garbage", kGarbage, 0, "", "  Errors INP2,OUT2:        1940",
       summary(2, 0, 0, 0)},
      {S::maps, table2, "CRLF line ends", crlf(kStationTable), 0, "", "", summary(2, 0, 0, 3)},
      {S::maps, table2, "30001 records", repeated(tableRow, 30001), 0, "",
       "  Errors INP2,OUT2:        1950", summary(2, 0, 0, 30000)},
      {S::maps, table2, "a directory", "", 2, cannotOpen(table2, "Is a directory"), "", "",
       Make::directory},

      // TEC maps: read with end and error handling off.
      {S::maps, kTec2, "empty", "", 2, inputError(13, kTec2, "End of file"), "", ""},
      {S::maps, kTec2, "truncated mid-header", cutAfter(kTecMap, " -30 50\n"), 2,
       inputError(13, kTec2, "End of file"), "", ""},
      {S::maps, kTec2, "truncated mid-record", cutAfter(kTecMap, "123 123 123\n123 1"), 2,
       inputError(13, kTec2, "End of file"), "", ""},
      {S::maps, kTec2, "letter in a number", replaced(kTecMap, "123 123 123\n", "123 l23 123\n"), 2,
       inputError(13, kTec2, "Bad real number in item 2 of list input"), "", ""},
      {S::maps, kTec2, "overflowing integer", replaced(kTecMap, "    3    3", "    3    3000000000"), 2,
       inputError(13, kTec2, "Integer overflow while reading item 2"), "", ""},
      {S::maps, kTec2, "binary garbage", kGarbage, 2,
       inputError(13, kTec2, "Bad integer for item 1 in list input"), "", ""},
      {S::maps, kTec2, "102 nodes", gridOfSize(102, 3), 0, "", "  Errors INP2,OUT2:        1960",
       summary(2, 0, 0, 3)},
      {S::maps, kTec2, "CRLF line ends", crlf(kTecMap), 0, "", "", summary(2, 0, 0, 3)},
      {S::maps, kTec2, "a directory", "", 2, cannotOpen(kTec2, "Is a directory"), "", "",
       Make::directory},

      // Grid stacks: read with end and error handling off.
      {S::gridSoundings, stack2, "empty", "", 2, inputError(12, stack2, "End of file"), "", ""},
      {S::gridSoundings, stack2, "truncated mid-header", cutAfter(kGridStack, "-30 50"), 2,
       inputError(12, stack2, "End of file"), "", ""},
      {S::gridSoundings, stack2, "truncated mid-record", kGridStack.substr(0, kGridStack.size() - 5), 2,
       inputError(12, stack2, "End of file"), "", ""},
      {S::gridSoundings, stack2, "truncated mid-value", kGridStack.substr(0, kGridStack.size() - 2) + "e", 2,
       inputError(12, stack2, "Bad real number in item 3 of list input"), "", ""},
      {S::gridSoundings, stack2, "letter in a number", replaced(kGridStack, "280 280 280\n", "280 28O 280\n"),
       2, inputError(12, stack2, "Bad real number in item 2 of list input"), "", ""},
      {S::gridSoundings, stack2, "overflowing integer", replaced(kGridStack, " 3 3\n", " 3 -2147483649\n"), 2,
       inputError(12, stack2, "Integer overflow while reading item 2"), "", ""},
      {S::gridSoundings, stack2, "huge repeat count", replaced(kGridStack, "7 7 7\n", "3000000000*7\n"), 2,
       inputError(12, stack2, "Repeat count overflow in item 1 of list input"), "", ""},
      {S::gridSoundings, stack2, "binary garbage", kGarbage, 2,
       inputError(12, stack2, "Bad integer for item 1 in list input"), "", ""},
      {S::gridSoundings, stack2, "102 nodes", gridOfSize(102, 3), 0, "",
       "  Errors INP2,OUT2:        1960", summary(2, 0, 0, 0)},
      {S::gridSoundings, stack2, "CRLF line ends", crlf(kGridStack), 0, "", "", summary(2, 0, 2, 0)},
      {S::gridSoundings, "dat", "output directory is a file", "", 2,
       cannotOpen("dat/D201703151200.dat", "Not a directory"), "", "", Make::outputIsFile},

      // Station tables of the soundings.
      {S::tableSoundings, soundingTable2, "letter in a number", replaced(kSoundingTable, "8.0 270.0", "8.0 27O.0"),
       0, "", "", summary(2, 0, 2, 1)},
      {S::tableSoundings, soundingTable2, "binary garbage", kGarbage, 0, "",
       " No station table for the soundings", summary(2, 0, 0, 0)},
      {S::tableSoundings, soundingTable2, "30001 records", repeated(soundingRow, 30001), 0, "", "",
       summary(2, 0, 2, 30000)},

      // Sounding files: an unreadable record is skipped without a message.
      {S::gridSoundings, kSoundings2, "empty", "", 0, "", "", summary(2, 0, 0, 0)},
      {S::gridSoundings, kSoundings2, "truncated mid-record", cutAfter(kSoundings, "55.0 25.0"), 0, "", "",
       summary(2, 0, 1, 0)},
      {S::gridSoundings, kSoundings2, "letter in a number", replaced(kSoundings, "600.0 1", "6O0.0 1"), 0,
       "", "", summary(2, 0, 1, 0)},
      {S::gridSoundings, kSoundings2, "overflowing integer", replaced(kSoundings, "12 0 30 0", "12 0 30 2147483648"),
       0, "", "", summary(2, 0, 1, 0)},
      {S::gridSoundings, kSoundings2, "huge repeat count", replaced(kSoundings, "0 0\n2017", "200000001*0\n2017"),
       0, "", "", summary(2, 0, 1, 0)},
      {S::gridSoundings, kSoundings2, "binary garbage", kGarbage + kSoundings, 0, "", "",
       summary(2, 0, 1, 0)},
      {S::gridSoundings, kSoundings2, "CRLF line ends", crlf(kSoundings), 0, "", "",
       summary(2, 0, 2, 0)},
      {S::gridSoundings, kSoundings2, "a directory", "", 2, cannotOpen(kSoundings2, "Is a directory"),
       "", "", Make::directory},

      // Outputs that cannot take their records: the run stops naming the
      // unit, the file and the system's reason, and the run report keeps the
      // summary lines of the jobs finished before.
      {S::series, "ion/I201703161200.dat", "job output on a full disk", "", 2,
       diskFull(10, "ion/I201703161200.dat"), "", summary(1, 2, 0, 2), Make::fullDisk},
      {S::maps, "grd/G201703161200.dat", "grid stack on a full disk", "", 2,
       diskFull(10, "grd/G201703161200.dat"), "", summary(1, 0, 0, 3), Make::fullDisk},
      {S::gridSoundings, "dat/D201703161200.dat", "sounding lines on a full disk", "", 2,
       diskFull(10, "dat/D201703161200.dat"), "", summary(1, 0, 2, 0), Make::fullDisk},
      // The report fails at the first job's end, when its line is flushed.
      {S::series, "VPRF.OUT", "run report on a full disk", "", 2, diskFull(15, "VPRF.OUT"), "",
       "", Make::fullDisk},
      // The job outputs and the report are complete: the console's lines wait
      // in its buffer until the end of the run.
      {S::series, "standard output", "on a full disk", "", 2,
       "Output error on unit 6 (standard output): No space left on device\n", "",
       summary(2, 2, 0, 2), Make::fullConsole},
  };
}

// Every file the run wrote (the report and the job outputs) ends with a
// complete line.
void expectCompleteLines(const WorkDir& dir, Scenario s, const std::string& label) {
  for (const std::string& name : {std::string("VPRF.OUT"), jobOf(s).outputPrefix + kJob1 + ".dat",
                                 jobOf(s).outputPrefix + kJob2 + ".dat"}) {
    if (!fs::is_regular_file(dir.path() / name)) continue;
    const std::string text = dir.read(name);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << label << ": " << name;
  }
}

TEST(BadInputSweep, EveryInputFile) {
  // The good run of each scenario: the first job's output and summary line.
  std::map<Scenario, std::pair<std::string, std::string>> reference;
  for (Scenario s : {Scenario::series, Scenario::seriesKind1, Scenario::maps, Scenario::gridSoundings,
                     Scenario::tableSoundings}) {
    WorkDir dir;
    prepare(dir, s);
    const RunResult result = dir.run();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string output = dir.read(jobOf(s).outputPrefix + kJob1 + ".dat");
    ASSERT_FALSE(output.empty());
    reference[s] = {output, splitLines(dir.read("VPRF.OUT")).at(0)};
  }

  for (const Case& c : cases()) {
    const std::string label = c.file + " / " + c.variant;
    WorkDir dir;
    prepare(dir, c.scenario);
    const bool jobFile = c.file.find('/') != std::string::npos;
    switch (c.make) {
      case Make::content:
        dir.write(c.file, c.content);
        break;
      case Make::directory:
        fs::remove(dir.path() / c.file);
        dir.makeDir(c.file);
        break;
      case Make::outputIsDirectory:
        dir.makeDir(c.file);
        break;
      case Make::outputIsFile:
        fs::remove(dir.path() / c.file);
        dir.write(c.file, "");
        break;
      case Make::fullDisk:
        fs::create_symlink("/dev/full", dir.path() / c.file);
        break;
      case Make::fullConsole:
        break;
    }
    const RunResult result = dir.run({}, c.make == Make::fullConsole ? "/dev/full" : ".stdout");
    EXPECT_EQ(result.exitStatus, c.exitStatus) << label << "\n" << result.err;
    EXPECT_EQ(result.err, c.err) << label;
    const auto out = splitLines(result.out);
    if (!c.line.empty()) {
      EXPECT_NE(std::find(out.begin(), out.end(), c.line), out.end()) << label << "\n" << result.out;
    }
    if (!c.lastSummary.empty()) {
      const auto report = splitLines(dir.read("VPRF.OUT"));
      EXPECT_TRUE(!report.empty() && report.back() == c.lastSummary)
          << label << "\n" << dir.read("VPRF.OUT");
    }
    // A job file made bad leaves the first job as it was in the good run.
    const auto& [output1, summary1] = reference[c.scenario];
    if (jobFile && c.make != Make::outputIsFile) {
      EXPECT_EQ(dir.read(jobOf(c.scenario).outputPrefix + kJob1 + ".dat"), output1) << label;
      EXPECT_EQ(splitLines(dir.read("VPRF.OUT")).at(0), summary1) << label;
    }
    // Windows line ends read exactly like line feeds: both jobs write what
    // the good run wrote.
    if (std::string_view(c.variant) == "CRLF line ends") {
      for (const char* stamp : {kJob1, kJob2}) {
        EXPECT_EQ(dir.read(jobOf(c.scenario).outputPrefix + stamp + ".dat"), output1) << label;
      }
    }
    expectCompleteLines(dir, c.scenario, label);
  }
}

// The text with every occurrence of `from` replaced (at least one).
std::string everywhere(std::string text, const std::string& from, const std::string& to) {
  if (text.find(from) == std::string::npos) throw std::logic_error("fixture lacks " + from);
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The inputs of vprf-prep: a malformed IONEX or GIRO file, or a command
// line it cannot serve, stops it with "FILE:LINE: what is wrong" (or its own
// message) and exit status 2, and leaves no working directory behind; the
// forms it accepts give one.
TEST(BadInputSweep, RealDataFiles) {
  const std::string ionex = smallIonex();
  const std::string giro = replaced(smallGiro(), "GEO 51.6N 358.7E", "GEO 5.0N 10.0E");
  const std::string ionexName = "in.17I", giroName = "RL052.txt";
  const struct {
    std::string file;  // the file made bad, or "" for the command line
    const char* variant;
    std::string content;
    int exitStatus;
    std::string err;  // exact standard error when the status is 2
    std::vector<std::string> extra = {};
  } cases[] = {
      {ionexName, "empty", "", 2, "in.17I:1: not an IONEX file: the first record is not 'IONEX VERSION / TYPE'\n"},
      {ionexName, "binary garbage", kGarbage, 2,
       "in.17I:1: not an IONEX file: the first record is not 'IONEX VERSION / TYPE'\n"},
      {ionexName, "truncated mid-map", cutAfter(ionex, "  200  210"), 2,
       "in.17I:22: the file ends inside the row at latitude 5 (2 of 5 values)\n"},
      {ionexName, "letter in a number", replaced(ionex, "  300  310", "  300  3l0"), 2,
       "in.17I:24: '3l0' is not an integer value\n"},
      {ionexName, "a row with too few values", replaced(ionex, "  200  210  220 9999  240", "  200  210  220"), 2,
       "in.17I:22: the row at latitude 5 holds 3 of 5 values\n"},
      {ionexName, "an epoch out of order", replaced(ionex, "  2017     3    15     2     0     0                        EPOCH OF CURRENT",
                                                    "  2017     3    14     2     0     0                        EPOCH OF CURRENT"),
       2, "in.17I:27: map epoch 2017-03-14T02:00 is not after the previous map's (2017-03-15T00:00)\n"},
      {ionexName, "a 3-D file", replaced(ionex, "     2                                                      MAP",
                                         "     3                                                      MAP"),
       2, "in.17I:8: 3-D maps (MAP DIMENSION 3) are not read; use a file of 2-D maps\n"},
      {ionexName, "CRLF line ends", crlf(ionex), 0, ""},
      {ionexName, "a directory", "", 2, "Cannot read file 'in.17I': Is a directory\n"},
      {ionexName, "integral reals in integer fields",
       replaced(ionex, ionexRecord("  7200", "INTERVAL"), ionexRecord("  7200.0", "INTERVAL")), 0, ""},
      {ionexName, "gzip compressed", compressedBy("gzip", ionex), 0, ""},
      {ionexName, "compress (.Z) compressed", compressedBy("compress", ionex), 0, ""},
      {ionexName, "a truncated gzip file", compressedBy("gzip", ionex).substr(0, 100), 2,
       "in.17I: damaged compressed file: truncated gzip input\n"},
      {"in2.17I", "the same day twice", ionex, 2,
       "in.17I: its maps and those of in2.17I share the span 2017-03-15T00:00 to 2017-03-15T02:00; files are "
       "merged only where one follows the other (two products, or one day given twice?)\n",
       {"--ionex", "in2.17I"}},
      {giroName, "empty", "", 2, "vprf-prep: warning: RL052.txt: no data (an empty file)\n"
       "vprf-prep: no --giro file holds data (RL052.txt); nothing to prepare\n"},
      {giroName, "comments only", giro.substr(0, giro.find("2017-03-15T00:00:00.000Z  90")), 2,
       "vprf-prep: warning: RL052.txt: no data (no data lines)\n"
       "vprf-prep: no --giro file holds data (RL052.txt); nothing to prepare\n"},
      {giroName, "today's no-data reply", "# STATUS: ERROR (No measurement data found)\n", 2,
       "vprf-prep: warning: RL052.txt: no data (# STATUS: ERROR (No measurement data found))\n"
       "vprf-prep: no --giro file holds data (RL052.txt); nothing to prepare\n"},
      {giroName, "today's station line",
       replaced(giro, "# Location: GEO 5.0N 10.0E, URSI-Code RL052 CHILTON",
                "# Location: GEO ( 5.0 N    10.0 E ), URSI-Code RL052, CHILTON"), 0, ""},
      {giroName, "gzip compressed", compressedBy("gzip", giro), 0, ""},
      {giroName, "binary garbage", kGarbage, 2, "RL052.txt:1: no '# Location:' line before the data\n"},
      {giroName, "truncated mid-record", giro.substr(0, giro.size() - 20), 2,
       "RL052.txt:14: 5 fields after the time, the column header names 9\n"},
      {giroName, "letter in a number", replaced(giro, "268.0", "268.O"), 2,
       "RL052.txt:9: '268.O' is not a number in column hmF2\n"},
      {giroName, "an error export", "ERROR: no data for the interval\n", 2,
       "vprf-prep: warning: RL052.txt: no data (ERROR: no data for the interval)\n"
       "vprf-prep: no --giro file holds data (RL052.txt); nothing to prepare\n"},
      {giroName, "CRLF line ends", crlf(giro), 0, ""},
      {giroName, "a UTF-8 byte-order mark", "\xEF\xBB\xBF" + giro, 0, ""},
      {ionexName, "a UTF-8 byte-order mark", "\xEF\xBB\xBF" + ionex, 0, ""},
      {"Kp.txt", "an index line cut short", "2017 03 15 31118 31118.5 2503 5  0.333  0.667  1.000\n", 2,
       "Kp.txt:1: 10 fields, not the 28 of a day (YYYY MM DD days days_m Bsr dB Kp1-8 ap1-8 Ap SN F10.7obs "
       "F10.7adj D)\n",
       {"--indices", "Kp.txt"}},
      {"Kp.txt", "a letter in an index",
       "2017 03 15 31118 31118.5 2503 5  0.333  0.33x  1.000  0.333  0.000  0.333  0.667  1.000    2    3    4"
       "    2    0    2    3    4     3   0    71.6    69.3 2\n",
       2, "Kp.txt:1: field 9 '0.33x' is not a number\n", {"--indices", "Kp.txt"}},
      {"", "--from after --to", "", 2,
       "vprf-prep: --from 2017-03-15T01:00 is after --to 2017-03-15T00:30\n",
       {"--from", "2017-03-15T01:00", "--to", "2017-03-15T00:30"}},
      {"", "a box outside the maps", "", 2,
       "vprf-prep: --box 0 30 0 10 is not inside the maps (longitudes 0 to 20, latitudes 10 to 0)\n",
       {"--box", "0", "30", "0", "10"}},
      {"", "an unknown option", "", 2,
       "vprf-prep: unknown option '--form' (vprf-prep --help lists the options)\n", {"--form", "2017-03-15T01:00"}},
  };
  for (const auto& c : cases) {
    const std::string label = (c.file.empty() ? "command line" : c.file) + " / " + c.variant;
    WorkDir dir;
    dir.write(ionexName, ionex);
    dir.write(giroName, giro);
    if (std::string_view(c.variant) == "a directory") {
      fs::remove(dir.path() / c.file);
      dir.makeDir(c.file);
    } else if (!c.file.empty()) {
      dir.write(c.file, c.content);
    }
    std::vector<std::string> args{"--ionex", ionexName, "--giro", giroName, "--out", "work",
                                  "--models", std::string(VPRF_SOURCE_DIR) + "/demo", "--layout", "series"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult result = dir.runProgram(VPRF_PREP_BINARY, args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << label << "\n" << result.err;
    if (c.exitStatus == 2) {
      EXPECT_EQ(result.err, c.err) << label;
      EXPECT_FALSE(fs::exists(dir.path() / "work")) << label;
    } else {
      EXPECT_TRUE(fs::is_regular_file(dir.path() / "work" / "VPRF.INI")) << label;
    }
  }
}

// What stands at vprf-prep's --out: the current directory or a directory
// holding an input is never replaced, with --force or without; a link to a
// working directory stays a link and the directory it names is replaced; a
// name of 255 characters has a temporary directory within the limit.
TEST(BadInputSweep, PrepOutPaths) {
  const std::string longName(255, 'w');
  using Setup = std::function<void(const WorkDir&)>;
  const struct {
    const char* what;
    std::string out;
    Setup setup;
    std::vector<std::string> extra;
    int exitStatus;
    std::string err;
    std::string config;  // a file that holds VPRF.INI afterwards
    std::string kept;    // a file still there afterwards
  } cases[] = {
      {"the current directory with --force", ".", [](const WorkDir& d) { d.write("VPRF.INI", "old\n"); }, {"--force"},
       2, "vprf-prep: --out . holds the current directory: choose a directory beside it\n", "", "VPRF.INI"},
      {"a working directory holding the GIRO file, with --force", "work",
       [](const WorkDir& d) {
         d.write("work/VPRF.INI", "old\n");
         d.write("work/RL052.txt", d.read("RL052.txt"));
       },
       {"--giro", "work/RL052.txt", "--force"}, 2, "vprf-prep: --out work holds the input work/RL052.txt\n", "",
       "work/RL052.txt"},
      {"a link to a working directory, with --force", "work",
       [](const WorkDir& d) {
         d.write("real/VPRF.INI", "old\n");
         fs::create_directory_symlink("real", d.path() / "work");
       },
       {"--force"}, 0, "", "real/VPRF.INI", "work"},
      {"a link to nothing", "work", [](const WorkDir& d) { fs::create_directory_symlink("gone", d.path() / "work"); },
       {}, 2, "vprf-prep: --out work is a symbolic link to nothing\n", "", "work"},
      {"a name of 255 characters", longName, [](const WorkDir&) {}, {}, 0, "", longName + "/VPRF.INI", ""},
  };
  for (const auto& c : cases) {
    WorkDir dir;
    dir.write("in.17I", smallIonex());
    dir.write("RL052.txt", replaced(smallGiro(), "GEO 51.6N 358.7E", "GEO 5.0N 10.0E"));
    c.setup(dir);
    std::vector<std::string> args{"--ionex", "in.17I", "--giro", "RL052.txt", "--out", c.out,
                                  "--models", std::string(VPRF_SOURCE_DIR) + "/demo", "--layout", "series"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult result = dir.runProgram(VPRF_PREP_BINARY, args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what << "\n" << result.err;
    if (c.exitStatus != 0) {
      EXPECT_EQ(result.err, c.err) << c.what;
    }
    if (!c.config.empty()) {
      EXPECT_EQ(dir.read(c.config).substr(0, 6), "1e-16 ") << c.what;
    }
    if (!c.kept.empty()) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / c.kept))) << c.what;
    }
    if (std::string_view(c.what).find("link") != std::string_view::npos) {
      EXPECT_TRUE(fs::is_symlink(dir.path() / "work")) << c.what;
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".vprf-prep"), std::string::npos) << c.what;
    }
  }
}

// The observations of vprf-prep --soundings: a table or profile it cannot
// read stops it with the file and the line, variable or attribute, exit
// status 2 and no working directory; missing values, points near no epoch
// and the real profile's noise are counted in the summary.
TEST(BadInputSweep, ObservationFiles) {
  const std::string header = "time,latitude,longitude,height,density\n";
  const std::string profile = readWholeFile(std::string(VPRF_SOURCE_DIR) +
                                       "/tests/realdata/data/ionPrf_C006.2008.319.07.40.G28.nc");
  // A profile whose latitudes are one short of its other levels.
  const std::string mismatched = [] {
    const std::string name = (fs::temp_directory_path() / ("vprf_mismatched_" + std::to_string(getpid()) + ".nc")).string();
    writeNetcdf(name, {{"year", 2017}, {"month", 3}, {"day", 15}, {"hour", 0}, {"minute", 5}, {"second", 0}},
                {{"MSL_alt", {300, 310}}, {"GEO_lat", {5}}, {"GEO_lon", {5, 5}}, {"ELEC_dens", {1e5, 1e5}}});
    const std::string bytes = readWholeFile(name);
    fs::remove(name);
    return bytes;
  }();
  const struct {
    const char* name;
    const char* variant;
    std::string content;
    int exitStatus;
    std::string expected;  // exact standard error (status 2) or a line of the summary (status 0)
  } cases[] = {
      {"obs.csv", "empty", "", 2, "obs.csv: empty: no header line naming time, latitude, longitude, height, density\n"},
      {"obs.csv", "a header without density", "time,latitude,longitude,height\n", 2,
       "obs.csv:1: the header names no column 'density' (it needs time, latitude, longitude, height and density)\n"},
      {"obs.csv", "a line short of a field", header + "2017-03-15T00:00:00,5,5,300\n", 2,
       "obs.csv:2: 4 fields where the header names 5\n"},
      {"obs.csv", "binary garbage", kGarbage, 2,
       "obs.csv:1: the header names no column 'time' (it needs time, latitude, longitude, height and density)\n"},
      {"obs.csv", "NaN and empty values", header + "2017-03-15T00:00:00,5,5,300,nan\n2017-03-15T00:00:00,5,5,,1e5\n"
       "2017-03-15T00:00:00,5,5,300,1e5\n", 0,
       "  sounding points left out: 2 missing or fill values, 0 off the globe, 0 density not positive, 0 density "
       "above 1e8 cm^-3, 0 outside 85-20000 km, 0 outside the map box, 0 near no epoch\n"},
      {"obs.csv", "a time outside every epoch", header + "2017-03-16T00:00:00,5,5,300,1e5\n", 0,
       "  sounding points left out: 0 missing or fill values, 0 off the globe, 0 density not positive, 0 density "
       "above 1e8 cm^-3, 0 outside 85-20000 km, 0 outside the map box, 1 near no epoch\n"},
      {"obs.csv", "gzip compressed", compressedBy("gzip", header + "2017-03-15T00:29:59.999Z,5,5,300,1e5\n"), 0,
       "  soundings 2017-03-15T00:30: 1 points in 1 profiles\n"},
      {"obs.nc", "the real profile, far from the maps", profile, 0,
       "  sounding points left out: 0 missing or fill values, 0 off the globe, 22 density not positive, 0 density "
       "above 1e8 cm^-3, 0 outside 85-20000 km, 397 outside the map box, 0 near no epoch\n"},
      {"obs.nc", "a missing variable", replaced(profile, "ELEC_dens", "ELEC_xxxx"), 2,
       "obs.nc: no variable 'ELEC_dens' (an ionPrf file holds MSL_alt, GEO_lat, GEO_lon and ELEC_dens)\n"},
      {"obs.nc", "a missing time", replaced(profile, "minute", "minuet"), 2,
       "obs.nc: no global attribute 'minute' (the time of the profile)\n"},
      {"obs.nc", "mismatched lengths", mismatched, 2, "obs.nc: variable 'GEO_lon' holds 2 values, 'GEO_lat' 1\n"},
      {"obs.nc", "truncated", profile.substr(0, profile.size() / 2), 2,
       "obs.nc: variable 'GEO_lon' cannot be read (a truncated file?)\n"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.name) + " / " + c.variant;
    WorkDir dir;
    dir.write("in.17I", smallIonex());
    dir.write("RL052.txt", replaced(smallGiro(), "GEO 51.6N 358.7E", "GEO 5.0N 10.0E"));
    dir.write(c.name, c.content);
    const RunResult result = dir.runProgram(
        VPRF_PREP_BINARY, {"--ionex", "in.17I", "--giro", "RL052.txt", "--out", "work", "--models",
                           std::string(VPRF_SOURCE_DIR) + "/demo", "--from", "2017-03-15T00:00", "--to",
                           "2017-03-15T00:30", "--every", "30", "--box", "0", "10", "0", "10",
                           "--time-interpolation", "linear", "--soundings", c.name});
    EXPECT_EQ(result.exitStatus, c.exitStatus) << label << "\n" << result.err;
    if (c.exitStatus == 2) {
      EXPECT_EQ(result.err, c.expected) << label;
      EXPECT_FALSE(fs::exists(dir.path() / "work")) << label;
    } else {
      EXPECT_NE(result.out.find(c.expected), std::string::npos) << label << "\n" << result.out;
      EXPECT_TRUE(fs::is_regular_file(dir.path() / "work" / "dmt" / "D201703150000.dat")) << label;
    }
  }
}

// The inputs of vprf-stec and vprf-cube: a malformed SP3 orbit file or grid
// stack, or a command line they cannot serve, stops them with "FILE:LINE:
// what is wrong" (or their own message) and exit status 2, and leaves no
// output file, not even a temporary one; the forms they accept give one.
TEST(BadInputSweep, OrbitFilesAndFieldCommands) {
  std::ifstream demoOrbits(std::string(VPRF_SOURCE_DIR) + "/demo/sp3/synthetic.sp3", std::ios::binary);
  const std::string orbits((std::istreambuf_iterator<char>(demoOrbits)), std::istreambuf_iterator<char>());
  const std::string stack = "G201703161200.dat", sp3 = "orbits.sp3";
  const std::vector<std::string> stec{VPRF_STEC_BINARY, "--grid", stack, "--sp3", sp3, "--receiver", "50", "10",
                                      "0.2", "--top", "1500", "--out", "out.csv"};
  const std::vector<std::string> cube{VPRF_CUBE_BINARY, "--grid", stack, "--heights", "100:500:100", "--out",
                                      "cube.nc"};
  const struct {
    std::string file;  // the file made bad, or "" for the command line
    const char* variant;
    std::string content;
    std::vector<std::string> command;
    int exitStatus;
    std::string err;  // exact standard error when the status is 2
  } cases[] = {
      {sp3, "empty", "", stec, 2,
       "orbits.sp3:1: not an SP3-c or SP3-d file: the first line does not start with '#c' or '#d'\n"},
      {sp3, "binary garbage", kGarbage, stec, 2,
       "orbits.sp3:1: not an SP3-c or SP3-d file: the first line does not start with '#c' or '#d'\n"},
      {sp3, "truncated", cutAfter(orbits, "*  2017  3 16 11 30  0.00000000\n"), stec, 2,
       "orbits.sp3:28: the file ends after 3 of the 57 epochs its header announces\n"},
      {sp3, "letter in a number", replaced(orbits, "3244.159518", "3244.1595l8"), stec, 2,
       "orbits.sp3:11: '3244.1595l8' is not a number in the x of G01\n"},
      {sp3, "CRLF line ends", crlf(orbits), stec, 0, ""},
      {sp3, "a directory", "", stec, 2, "Cannot read file 'orbits.sp3': Is a directory\n"},
      {stack, "a single grid", kTecMap, stec, 2, "vprf-stec: 'G201703161200.dat' is a single grid, not a stack of six\n"},
      {stack, "truncated stack", cutAfter(kGridStack, "DSAA\n 3 3\n-30 50\n30 72.5\n280 280"), cube, 2,
       "G201703161200.dat:13: the file ends within a grid\n"},
      {"", "times outside the orbits", "", {VPRF_STEC_BINARY, "--grid", stack, "--sp3", sp3, "--receiver", "50", "10",
                                            "0", "--from", "2017-03-17T06:00", "--to", "2017-03-17T07:00"}, 2,
       "vprf-stec: the times 2017-03-17T06:00 to 2017-03-17T07:00 are not inside the orbits' span "
       "2017-03-16T11:00 to 2017-03-17T01:00\n"},
      {"", "heights below the field", "", {VPRF_CUBE_BINARY, "--grid", stack, "--heights", "50:100:10", "--out", "cube.nc"},
       2, "vprf-cube: --heights: 50 km lies outside 85..20000 km (vprf-cube --help lists the options)\n"},
      {"", "an unknown option", "", {VPRF_STEC_BINARY, "--grids", stack}, 2,
       "vprf-stec: unknown option '--grids' (vprf-stec --help lists the options)\n"},
      {sp3, "a position far beyond any orbit", replaced(orbits, "3244.159518", "1.000000e99"), stec, 2,
       "orbits.sp3:11: the position of G01 lies 1e+99 km from the Earth's centre, beyond 100000 km\n"},
      {stack, "a box of zero width", everywhere(kGridStack, "\n-30 50\n", "\n-30 -30\n"), cube, 2,
       "vprf-cube: 'G201703161200.dat': a stack's axes must be finite and ascending, with 2 nodes or more\n"},
      {stack, "a box running backwards", everywhere(kGridStack, "\n-30 50\n", "\n50 -30\n"), stec, 2,
       "vprf-stec: 'G201703161200.dat': a stack's axes must be finite and ascending, with 2 nodes or more\n"},
      {stack, "latitudes beyond the poles", everywhere(kGridStack, "\n30 72.5\n", "\n-100 100\n"), cube, 2,
       "vprf-cube: 'G201703161200.dat': a stack's latitudes must lie within -90..90 degrees and its longitudes "
       "span at most 360 degrees within -360..360\n"},
      {"", "a cube too large for memory", "",
       {VPRF_CUBE_BINARY, "--grid", stack, "--heights", "100:500:100", "--nodes", "100001", "100001", "--out",
        "cube.nc"},
       2,
       "vprf-cube: the cube would hold 5e+10 values (1 times x 5 heights x 100001 latitudes x 100001 longitudes), "
       "more than 1e+09: choose fewer heights or --nodes\n"},
      {"", "more nodes than an axis takes", "",
       {VPRF_CUBE_BINARY, "--grid", stack, "--heights", "100", "--nodes", "100002", "3", "--out", "cube.nc"}, 2,
       "vprf-cube: --nodes takes 2 to 100001 nodes per axis (vprf-cube --help lists the options)\n"},
      {"", "a receiver far below the ground", "",
       {VPRF_STEC_BINARY, "--grid", stack, "--sp3", sp3, "--receiver", "50", "10", "-1e9"}, 2,
       "vprf-stec: --receiver: height outside -10..100000 km (vprf-stec --help lists the options)\n"},
      {"", "an output folder that does not exist", "",
       {VPRF_CUBE_BINARY, "--grid", stack, "--heights", "100,200", "--out", "missing/cube.nc"}, 2,
       "Output error on file 'missing/cube.nc': No such file or directory\n"},
      {"", "a cube", "", cube, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string label = (c.file.empty() ? "command line" : c.file) + " / " + c.variant;
    WorkDir dir;
    dir.write(stack, kGridStack);
    dir.write(sp3, orbits);
    if (std::string_view(c.variant) == "a directory") {
      fs::remove(dir.path() / c.file);
      dir.makeDir(c.file);
    } else if (!c.file.empty()) {
      dir.write(c.file, c.content);
    }
    const RunResult result =
        dir.runProgram(c.command.front(), std::vector<std::string>(c.command.begin() + 1, c.command.end()));
    EXPECT_EQ(result.exitStatus, c.exitStatus) << label << "\n" << result.err;
    const bool cubeCommand = c.command.front() == VPRF_CUBE_BINARY;
    const std::string output = cubeCommand ? "cube.nc" : "out.csv";
    if (c.exitStatus == 2) {
      if (!c.err.empty()) EXPECT_EQ(result.err, c.err) << label;
      EXPECT_FALSE(result.err.empty()) << label;
      EXPECT_FALSE(dir.exists(output)) << label;
    } else {
      EXPECT_TRUE(dir.exists(output)) << label;
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << label << ": " << entry.path();
    }
  }
}

// Rows of vprf-stec whose values are missing say why instead of
// disappearing: a satellite without a position at the time (a position the
// file marks as none, a gap of the epochs around the time) has a row of NaN
// with reason "no orbit"; a receiver above the pierce height has its slant
// TEC but no pierce point and no vertical TEC.
TEST(BadInputSweep, StecRowsSayWhyValuesAreMissing) {
  std::ifstream demoOrbits(std::string(VPRF_SOURCE_DIR) + "/demo/sp3/synthetic.sp3", std::ios::binary);
  const std::string orbits((std::istreambuf_iterator<char>(demoOrbits)), std::istreambuf_iterator<char>());
  std::string gap = replaced(orbits, "      57 ORBIT", "      54 ORBIT");
  const std::size_t cut = gap.find("*  2017  3 16 11 45");
  gap.erase(cut, gap.find("*  2017  3 16 12 30") - cut);
  const std::string noG05 = replaced(orbits, "PG05 -14299.599109   8507.788934 -20701.994898",
                                     "PG05      0.000000      0.000000      0.000000");
  const std::string noOrbit = ",NaN,NaN,NaN,NaN,NaN,NaN,NaN,no orbit";
  const struct {
    const char* what;
    std::string orbits;
    std::string height;
    std::vector<std::string> lines;  // expected among the rows
    std::string everyRowEnds;        // "" when rows differ
  } cases[] = {
      {"a position marked as none", noG05, "0.2", {"2017-03-16T12:00,50.0000,10.0000,0.200,G05" + noOrbit}, ""},
      {"a gap of the epochs around the time", gap, "0.2",
       {"2017-03-16T12:00,50.0000,10.0000,0.200,G01" + noOrbit, "2017-03-16T12:00,50.0000,10.0000,0.200,G08" + noOrbit},
       "no orbit"},
      {"a receiver above the pierce height", orbits, "400", {}, ",NaN,NaN,NaN,receiver above the pierce height"},
  };
  for (const auto& c : cases) {
    WorkDir dir;
    dir.write("G201703161200.dat", kGridStack);
    dir.write("orbits.sp3", c.orbits);
    const RunResult result = dir.runProgram(VPRF_STEC_BINARY, {"--grid", "G201703161200.dat", "--sp3", "orbits.sp3",
                                                               "--receiver", "50", "10", c.height, "--top", "1500"});
    ASSERT_EQ(result.exitStatus, 0) << c.what << "\n" << result.err;
    const std::vector<std::string> rows = splitLines(result.out);
    ASSERT_GT(rows.size(), 1u) << c.what;
    for (const std::string& line : c.lines) {
      EXPECT_EQ(std::count(rows.begin(), rows.end(), line), 1) << c.what << ": " << line << "\n" << result.out;
    }
    if (c.everyRowEnds.empty()) continue;
    for (std::size_t k = 1; k < rows.size(); ++k) {
      EXPECT_TRUE(rows[k].ends_with(c.everyRowEnds)) << c.what << ": " << rows[k];
      EXPECT_EQ(rows[k].find(",NaN,NaN,NaN,NaN,NaN,NaN,NaN,receiver"), std::string::npos) << c.what << ": " << rows[k];
    }
  }
}

// What stands at the output name of vprf-stec and vprf-cube, and what is
// there afterwards: a regular file or a new name gets the output through a
// temporary file renamed into place; a link keeps being a link and its
// target gets the output; a device is written in place, so /dev/full is a
// write error and stays a device; a directory is refused. A failed write of
// standard output (the table, the summary line, the help) is an error too.
// Nothing is left beside the output or among the temporary files.
TEST(BadInputSweep, OutputPathsOfTheFieldCommands) {
  std::ifstream demoOrbits(std::string(VPRF_SOURCE_DIR) + "/demo/sp3/synthetic.sp3", std::ios::binary);
  const std::string orbits((std::istreambuf_iterator<char>(demoOrbits)), std::istreambuf_iterator<char>());
  const std::string longName(251, 'n');
  using Setup = std::function<void(const WorkDir&)>;
  using Check = std::function<void(const WorkDir&, const std::string& label)>;
  const Setup none = [](const WorkDir&) {};
  const struct {
    const char* what;
    std::string out;  // --out, "" for standard output
    std::string console;  // standard output, "" for a file of the test
    Setup setup;
    int exitStatus;
    std::string err;  // "%" stands for the command's name, "@" for --out
    Check after;
    std::vector<std::string> extra = {};
  } cases[] = {
      {"a new name", "made", "", none, 0, "",
       [](const WorkDir& d, const std::string& l) { EXPECT_TRUE(fs::is_regular_file(d.path() / "made")) << l; }},
      {"a regular file, its mode kept", "old", "",
       [](const WorkDir& d) {
         d.write("old", "old content");
         fs::permissions(d.path() / "old", fs::perms(0640));
       },
       0, "",
       [](const WorkDir& d, const std::string& l) {
         EXPECT_NE(d.read("old"), "old content") << l;
         EXPECT_EQ(fs::status(d.path() / "old").permissions(), fs::perms(0640)) << l;
       }},
      {"a link to a file in another folder through a second link", "link", "",
       [](const WorkDir& d) {
         d.write("sub/target", "old content");
         fs::create_symlink("sub/target", d.path() / "hop");
         fs::create_symlink("hop", d.path() / "link");
       },
       0, "",
       [](const WorkDir& d, const std::string& l) {
         EXPECT_TRUE(fs::is_symlink(d.path() / "link")) << l;
         EXPECT_TRUE(fs::is_symlink(d.path() / "hop")) << l;
         EXPECT_NE(d.read("sub/target"), "old content") << l;
         EXPECT_EQ(std::distance(fs::directory_iterator(d.path() / "sub"), fs::directory_iterator()), 1) << l;
       }},
      {"a link to a name that does not exist", "link", "",
       [](const WorkDir& d) { fs::create_symlink("made", d.path() / "link"); }, 0, "",
       [](const WorkDir& d, const std::string& l) {
         EXPECT_TRUE(fs::is_symlink(d.path() / "link")) << l;
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.path() / "made"))) << l;
       }},
      {"a name of 255 characters", longName + ".out", "", none, 0, "",
       [&](const WorkDir& d, const std::string& l) { EXPECT_TRUE(fs::is_regular_file(d.path() / (longName + ".out"))) << l; }},
      {"/dev/null", "/dev/null", "", none, 0, "",
       [](const WorkDir&, const std::string& l) { EXPECT_TRUE(fs::is_character_file("/dev/null")) << l; }},
      {"/dev/full", "/dev/full", "", none, 2, "Output error on file '/dev/full': No space left on device\n",
       [](const WorkDir&, const std::string& l) { EXPECT_TRUE(fs::is_character_file("/dev/full")) << l; }},
      {"a directory", "folder", "", [](const WorkDir& d) { d.makeDir("folder"); }, 2,
       "Output error on file 'folder': Is a directory\n",
       [](const WorkDir& d, const std::string& l) { EXPECT_TRUE(fs::is_empty(d.path() / "folder")) << l; }},
      {"standard output on a full disk", "", "/dev/full", none, 2, "Output error on standard output\n", {}},
      {"the help on a full disk", "", "/dev/full", none, 2, "Output error on standard output\n", {}, {"--help"}},
  };
  for (const std::string program : {VPRF_STEC_BINARY, VPRF_CUBE_BINARY}) {
    const bool cube = program == VPRF_CUBE_BINARY;
    const std::string name = cube ? "vprf-cube" : "vprf-stec";
    for (const auto& c : cases) {
      const std::string label = name + " / " + c.what;
      WorkDir dir;
      dir.write("G201703161200.dat", kGridStack);
      dir.write("orbits.sp3", orbits);
      dir.makeDir("tmp");
      c.setup(dir);
      std::vector<std::string> args{"TMPDIR=" + dir.name("tmp"), program, "--grid", "G201703161200.dat"};
      if (cube) {
        args.insert(args.end(), {"--heights", "100:500:100"});
      } else {
        args.insert(args.end(), {"--sp3", "orbits.sp3", "--receiver", "50", "10", "0.2", "--top", "1500"});
      }
      if (!c.out.empty()) args.insert(args.end(), {"--out", c.out});
      if (cube && c.out.empty() && c.extra.empty()) args.insert(args.end(), {"--out", "cube.nc"});
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      const RunResult result = dir.runProgram("/usr/bin/env", args, ".", c.console);
      EXPECT_EQ(result.exitStatus, c.exitStatus) << label << "\n" << result.err;
      EXPECT_EQ(result.err, c.err) << label;
      if (c.after) c.after(dir, label);
      for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(file.find(".tmp"), std::string::npos) << label << ": " << entry.path();
      }
      EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << label;
    }
  }
}

// A FIFO at the output name is written in place as a stream; SIGINT or
// SIGTERM while the output is being written end the command with 128 + the
// signal and remove its temporary file. The command waits for a reader of
// the FIFO with its whole output in a temporary file, which makes the
// moment of the signal certain.
TEST(BadInputSweep, FifoOutputAndSignalsDuringTheWrite) {
  std::ifstream demoOrbits(std::string(VPRF_SOURCE_DIR) + "/demo/sp3/synthetic.sp3", std::ios::binary);
  const std::string orbits((std::istreambuf_iterator<char>(demoOrbits)), std::istreambuf_iterator<char>());
  for (const std::string program : {VPRF_STEC_BINARY, VPRF_CUBE_BINARY}) {
    const bool cube = program == VPRF_CUBE_BINARY;
    for (const int signal : {0, SIGINT, SIGTERM}) {
      const std::string label = program + " / signal " + std::to_string(signal);
      WorkDir dir;
      dir.write("G201703161200.dat", kGridStack);
      dir.write("orbits.sp3", orbits);
      dir.makeDir("tmp");
      ASSERT_EQ(mkfifo(dir.name("fifo").c_str(), 0644), 0);
      std::vector<std::string> args{program, "--grid", "G201703161200.dat", "--out", "fifo"};
      if (cube) {
        args.insert(args.end(), {"--heights", "100:500:100"});
      } else {
        args.insert(args.end(), {"--sp3", "orbits.sp3", "--receiver", "50", "10", "0.2", "--top", "1500"});
      }
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int err = open(dir.name(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir(dir.path().c_str()) != 0 ||
            setenv("TMPDIR", dir.name("tmp").c_str(), 1) != 0) {
          _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
      }
      // The whole output waits in the temporary file.
      for (int k = 0; k < 6000 && fs::is_empty(dir.path() / "tmp"); ++k) usleep(10000);
      ASSERT_FALSE(fs::is_empty(dir.path() / "tmp")) << label;
      std::string streamed;
      if (signal != 0) {
        kill(child, signal);
      } else {
        std::ifstream fifo(dir.name("fifo"), std::ios::binary);
        streamed.assign(std::istreambuf_iterator<char>(fifo), std::istreambuf_iterator<char>());
      }
      int raw = 0;
      ASSERT_EQ(waitpid(child, &raw, 0), child);
      ASSERT_TRUE(WIFEXITED(raw)) << label << ": ended by signal " << WTERMSIG(raw);
      EXPECT_EQ(WEXITSTATUS(raw), signal == 0 ? 0 : 128 + signal) << label << "\n" << dir.read(".stderr");
      EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo")) << label;
      EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << label;
      if (signal == 0) {
        // The stream holds what a regular file gets.
        const RunResult plain = dir.runProgram(program, [&] {
          std::vector<std::string> a(args.begin() + 1, args.end());
          a[3] = "plain";
          return a;
        }());
        ASSERT_EQ(plain.exitStatus, 0) << label << "\n" << plain.err;
        if (cube) {
          EXPECT_EQ(streamed.substr(0, 4), "\x89HDF") << label;
        } else {
          EXPECT_EQ(streamed, dir.read("plain")) << label;
        }
      }
    }
  }
}

// Root may write anywhere: a read-only output directory stops only other users.
TEST(BadInputSweep, ReadOnlyOutputDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  WorkDir dir;
  prepare(dir, Scenario::series);
  fs::permissions(dir.path() / "ion", fs::perms::owner_read | fs::perms::owner_exec);
  const RunResult result = dir.run();
  fs::permissions(dir.path() / "ion", fs::perms::owner_all);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, cannotOpen(std::string("ion/I") + kJob1 + ".dat", "Permission denied"));
}

// A file system that fills up during the second job: a tmpfs of 256 KiB as
// the working directory. Mounting needs root (CI runs as root); elsewhere the
// test is skipped. The first job (2 records with their printed profiles, ~60
// KiB) fits, the second (60 records) does not: its output is removed, the
// first job's output and report line stay whole.
TEST(BadInputSweep, FileSystemFillsUp) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const std::string config = replaced(configFor(Scenario::series), " 50 0 0 0", " 50 0 100 0");
  const std::string longSeries = repeated(kSeries, 30);
  auto prepareLong = [&](const WorkDir& dir) {
    prepare(dir, Scenario::series);
    dir.write("VPRF.INI", config);
    dir.write(input2(Scenario::series), longSeries);
  };
  WorkDir good;
  prepareLong(good);
  ASSERT_EQ(good.run().exitStatus, 0);

  WorkDir dir;
  if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir.path().string()};
  prepareLong(dir);
  // The console goes to the normal disk: only the job's files compete for space.
  const RunResult result = dir.run({}, good.name("console.txt"));
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, diskFull(10, std::string("ion/I") + kJob2 + ".dat"));
  EXPECT_FALSE(dir.exists(std::string("ion/I") + kJob2 + ".dat"));
  const std::string output1 = std::string("ion/I") + kJob1 + ".dat";
  EXPECT_EQ(dir.read(output1), good.read(output1));
  EXPECT_EQ(dir.read("VPRF.OUT"), summary(1, 2, 0, 2) + "\n");
  const auto out = splitLines(good.read("console.txt"));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(std::count(out.begin(), out.end(), summary(1, 2, 0, 2)), 1);
  EXPECT_EQ(out.back(), summary(1, 2, 0, 2));
}

// Standard output is a pipe whose reader has gone: the run ends quietly, as
// command-line tools do, with status 2 rather than 0, since its console lines
// were lost.
TEST(BadInputSweep, ClosedPipeOnStandardOutput) {
  WorkDir dir;
  prepare(dir, Scenario::series);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const std::string errors = dir.name(".stderr");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(ends[1], 1) < 0 || dup2(err, 2) < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    execl(VPRF_BINARY, VPRF_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(dir.read(".stderr"), "");
}

}  // namespace
}  // namespace vprf::testing
