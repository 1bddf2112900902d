#include <vprf/prep.hpp>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/prep_command.hpp"
#include "common/run_config.hpp"
#include "realdata/fixtures.hpp"
#include "textio/output_file.hpp"
#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"
#include "support/scratch_dir.hpp"
#include <vprf/errors.hpp>
#include "textio/text_unit.hpp"
#include "support/fixture_text.hpp"

namespace vprf::testing {
namespace {

namespace fs = std::filesystem;

const std::string kModels = std::string(VPRF_SOURCE_DIR) + "/demo";

// The small IONEX file (10 N to the equator, 0 to 20 E, 00:00 and 02:00)
// and the small GIRO export moved to 5 N 10 E, inside the maps.
struct Inputs {
  ScratchDir dir;
  std::string ionex = dir.write("in/small.17I", smallIonex());
  std::string giro = dir.write("in/RL052.txt", replaced(smallGiro(), "GEO 51.6N 358.7E", "GEO 5.0N 10.0E"));
  std::string out = dir.name("work");

  PrepOptions options(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"--ionex", ionex, "--giro", giro, "--out", out, "--models", kModels};
    args.insert(args.end(), extra.begin(), extra.end());
    return parsePrepCommand(args, kModels).options;
  }
  // Runs the preparation; the console lines go to `log`.
  PrepSummary run(const PrepOptions& o) {
    std::ostringstream progress, warnings;
    PrepSummary s = prepareDirectory(o, progress, warnings);
    log = progress.str() + warnings.str();
    return s;
  }
  std::string read(const std::string& name) const { return dir.read("work/" + name); }
  std::string log;
};

// The configuration of a prepared directory as the program's own loader
// reads it.
struct DirectoryConfig {
  RunConfig config;
  TextSlots slots;
  std::int32_t runMode = 0;
  explicit DirectoryConfig(const std::string& out) {
    std::ostringstream console;
    UnitTable units(console);
    slots.set(configFileName, out + "/VPRF.INI");
    runMode = loadRunConfig(units, config, slots).runMode;
  }
};

// The layout maps: one TEC map and one station series per epoch, run mode 2.
TEST(PrepDirectory, MapsLayout) {
  Inputs in;
  const PrepSummary s = in.run(in.options({"--layout", "maps", "--from", "2017-03-15T00:00", "--to",
                                           "2017-03-15T01:00", "--every", "30", "--box", "0", "10", "0",
                                           "10", "--time-interpolation", "linear"}));
  // 00:00 and 00:30 have a record within 15 minutes (the 00:22:30 one scores
  // 40 and is left out); 01:00 has none.
  EXPECT_EQ(in.read("VPRF.INP"), "tec/T201703150000.dat\ntec/T201703150030.dat\n");
  EXPECT_EQ(in.read("tec/T201703150000.dat"),
            "DSAA\n     3    3\n      0.000    10.000\n      0.000    10.000\n"
            "   1.00000E+02  3.20000E+02\n   300   310   320\n   200   210   220\n   100   110   120\n");
  // 00:30: 3/4 of map 1 and 1/4 of map 2, in tenths of TEC units.
  EXPECT_EQ(splitLines(in.read("tec/T201703150030.dat")).at(5), "   313   323   333");
  // Records nearest the epoch, stamped with it; TEC at the station at the
  // record's own time; the record's offset from the epoch (minutes) last.
  EXPECT_EQ(in.read("tid/I201703150000.dat"),
            "2017  3 15  0  0    5.00   10.00  3.325  268.0   1  22.000   0.0\n");
  EXPECT_EQ(in.read("tid/I201703150030.dat"),
            "2017  3 15  0 30    5.00   10.00  3.700  273.0   1  23.250   0.0\n");
  EXPECT_EQ(s.stations, 1);
  EXPECT_EQ(s.recordsRead, 6);
  EXPECT_EQ(s.recordsUsed, 2);
  EXPECT_EQ(s.withoutHmF2, 1);
  EXPECT_EQ(s.belowConfidence, 1);
  EXPECT_EQ(s.notNearAnEpoch, 2);
  EXPECT_EQ(s.epochsWritten, 2);
  EXPECT_EQ(s.epochsLeftOut, 1);
  EXPECT_NE(in.log.find("vprf-prep: epoch 2017-03-15T01:00: no station record within half a step; epoch left out\n"),
            std::string::npos) << in.log;
  for (const char* model : {"VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"}) {
    EXPECT_EQ(in.read(model), readWholeFile(kModels + "/" + model)) << model;
  }
  EXPECT_TRUE(fs::is_directory(fs::path(in.out) / "grd"));
  EXPECT_TRUE(fs::is_directory(fs::path(in.out) / "ion"));

  // The program's own loader reads the configuration: mode 2 over the box,
  // coarse nodes on the map nodes, five fine nodes per coarse cell.
  const DirectoryConfig loaded(in.out);
  const RunConfig& config = loaded.config;
  const TextSlots& slots = loaded.slots;
  EXPECT_EQ(loaded.runMode, 2);
  EXPECT_EQ((std::vector<double>{config.mapXMin, config.mapXMax, config.mapYMin, config.mapYMax}),
            (std::vector<double>{0, 10, 0, 10}));
  EXPECT_EQ((std::vector<int>{config.coarseNx, config.coarseNy, config.fineNx, config.fineNy}),
            (std::vector<int>{3, 3, 11, 11}));
  for (int slot = 2; slot <= 32; ++slot) EXPECT_EQ(slots[slot], TextSlots()[slot]) << slot;
}

// The text with every occurrence of `from` replaced by `to`.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// --indices makes VPRF.SFK from the public daily index file for the span's
// days; records and epochs on dates VPRF.SFK does not give are counted, and
// the summary says so (and, without --indices, how to bring the indices in).
TEST(PrepDirectory, IndicesFromThePublicFileAndTheDatesTheyDoNotGive) {
  struct Case {
    const char* day;  // of the maps and records: 2020-01-DD
    bool indices;
    const char* indexFile;  // VPRF.SFK written; nullptr: the model set's
    long recordsOnMissingDates;
    int epochsOnMissingDates;
    const char* warning;  // "" when none
  };
  const Case cases[] = {
      {"08", true, "2020  1  8  7  3  0  0  3  7 10 13   748\n", 0, 0, ""},
      {"09", true, "", 2, 2, " gives no complete day for 1 of 1 dates of the span (2020-01-09); fits on them take "
                               "the activity indices as 0\n"},
      {"10", true, "", 2, 2, " gives no complete day for 1 of 1 dates of the span (2020-01-10); fits on them take "
                               "the activity indices as 0\n"},
      {"08", false, nullptr, 2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + (c.indices ? " with --indices" : ""));
    Inputs in;
    const std::string day = c.day;
    in.dir.write("in/small.17I", replacedAll(smallIonex(), "  2017     3    15", "  2020     1    " + day));
    in.dir.write("in/RL052.txt", replacedAll(readWholeFile(in.giro), "2017-03-15", "2020-01-" + day));
    const std::string indexFile = in.dir.write("in/Kp_ap_Ap_SN_F107.txt", smallIndexFile());
    std::vector<std::string> extra{"--layout", "maps", "--from", "2020-01-" + day + "T00:00", "--to",
                                   "2020-01-" + day + "T01:00", "--every", "30", "--box", "0", "10", "0",
                                   "10", "--time-interpolation", "linear"};
    if (c.indices) extra.insert(extra.end(), {"--indices", indexFile});
    const PrepOptions options = in.options(extra);
    const PrepSummary s = in.run(options);
    EXPECT_EQ(s.recordsUsed, 2);
    EXPECT_EQ(in.read("VPRF.SFK"), c.indexFile ? std::string(c.indexFile) : readWholeFile(kModels + "/VPRF.SFK"));
    EXPECT_EQ(s.recordsOnMissingDates, c.recordsOnMissingDates);
    EXPECT_EQ(s.epochsOnMissingDates, c.epochsOnMissingDates);
    if (*c.warning) {
      EXPECT_NE(in.log.find("vprf-prep: warning: " + indexFile + c.warning), std::string::npos) << in.log;
    } else {
      EXPECT_EQ(in.log.find("gives no complete day"), std::string::npos) << in.log;
    }
    const std::string summary = summaryText(s, options);
    const std::string line = "  on dates VPRF.SFK does not give (activity indices taken as 0): 2 of the records "
                             "written, 2 map epochs with all their nodes";
    if (c.recordsOnMissingDates == 0) {
      EXPECT_EQ(summary.find("on dates VPRF.SFK"), std::string::npos) << summary;
    } else {
      EXPECT_NE(summary.find(line + (c.indices ? "\n" : "; --indices FILE brings in the published indices\n")),
                std::string::npos)
          << summary;
    }
  }
}

// A node of value 9999 leaves its epochs out (never a filled-in value), and
// turning the maps with the Earth moves the station onto it.
TEST(PrepDirectory, NodesWithoutValueAreLeftOut) {
  Inputs in;
  const PrepSummary s = in.run(in.options({"--layout", "maps", "--to", "2017-03-15T00:00"}));
  // The default box around the station covers the whole map, 9999 included.
  EXPECT_EQ(s.epochsWritten, 0);
  EXPECT_EQ(s.nodesMissingTec, 1);
  EXPECT_EQ(in.read("VPRF.INP"), "");
  EXPECT_NE(in.log.find("vprf-prep: epoch 2017-03-15T00:00: 1 TEC map nodes have no value"), std::string::npos);

  // Turned with the Earth, the regional maps no longer cover the station at
  // 00:07:30; without the turn it reads map 1 next to the node without value.
  for (const char* method : {"rotated", "linear"}) {
    Inputs series;
    series.giro = series.dir.write("in/east.txt", replaced(smallGiro(), "GEO 51.6N 358.7E", "GEO 5.0N 12.0E"));
    const PrepSummary t = series.run(
        series.options({"--layout", "series", "--to", "2017-03-15T00:10", "--time-interpolation", method}));
    EXPECT_EQ(t.missingTec, 2);
    EXPECT_EQ(t.recordsUsed, 0);
    const std::string reason = std::string(method) == "linear"
                                   ? "a map node without value"
                                   : "off the regional maps when turned with the Earth; try --time-interpolation linear";
    EXPECT_NE(series.log.find("vprf-prep: RL052 2017-03-15T00:07: no TEC at the station (" + reason +
                              "); record left out\n"),
              std::string::npos)
        << series.log;
  }
}

// The layout series: every record of a station with its own time, run mode 0.
TEST(PrepDirectory, SeriesLayout) {
  Inputs in;
  const PrepSummary s = in.run(in.options({"--time-interpolation", "linear", "--min-confidence", "30"}));
  EXPECT_EQ(in.read("VPRF.INP"), "tec/TRL052.dat\n");
  EXPECT_EQ(in.read("tid/IRL052.dat"),
            "2017  3 15  0  0    5.00   10.00  3.325  268.0   1  22.000   0.0\n"
            "2017  3 15  0  7    5.00   10.00  3.400  270.5   1  22.312   0.0\n"
            "2017  3 15  0 22    5.00   10.00  3.600  272.0   1  22.938   0.0\n"
            "2017  3 15  0 30    5.00   10.00  3.700  273.0   1  23.250   0.0\n"
            "2017  3 15  0 37    5.00   10.00  3.800  274.0   1  23.562   0.0\n");
  EXPECT_EQ(s.recordsUsed, 5);
  EXPECT_EQ(splitLines(in.read("VPRF.INI")).at(0),
            "1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 50 19 0 0   run mode 0: one output line per station record");
  EXPECT_FALSE(fs::exists(fs::path(in.out) / "tec"));
}

// Exports without data are counted and named, and change neither the
// stations nor the map box.
TEST(PrepDirectory, FilesWithoutDataAreNeverStations) {
  Inputs alone;
  alone.run(alone.options());
  const std::string config = alone.read("VPRF.INI");
  const std::string comments = smallGiro().substr(0, smallGiro().find("2017-03-15T00:00:00.000Z  90"));
  for (const std::string& text :
       {std::string(), comments, std::string("# STATUS: ERROR (No measurement data found)\n")}) {
    Inputs in;
    const std::string empty = in.dir.write("in/PQ052.txt", text);
    PrepOptions o = in.options();
    o.giroFiles.push_back(empty);
    const PrepSummary s = in.run(o);
    EXPECT_EQ(s.stations, 1) << text;
    EXPECT_EQ(s.noDataFiles, std::vector<std::string>{empty});
    EXPECT_EQ(in.read("VPRF.INI"), config) << text;
    EXPECT_EQ(in.read("tid/IRL052.dat"), alone.read("tid/IRL052.dat")) << text;
    EXPECT_NE(summaryText(s, o).find("  files without data: 1 (" + empty + ")\n"), std::string::npos);
  }
}

// Records seconds outside the maps' span are left out and counted, and
// take no epoch from a record within half a step inside the span.
TEST(PrepDirectory, RecordsJustOutsideTheSpanTakeNoEpoch) {
  Inputs in;
  const std::string head = smallGiro().substr(0, smallGiro().find("2017-03-15T00:00:00.000Z  90"));
  in.giro = in.dir.write("in/edges.txt", replaced(head, "GEO 51.6N 358.7E", "GEO 5.0N 10.0E") +
                                             "2017-03-14T23:59:50.000Z  90  3.100 //  10.0 //  260.0 //  --- //\n"
                                             "2017-03-15T00:05:00.000Z  90  3.200 //  10.0 //  261.0 //  --- //\n"
                                             "2017-03-15T01:55:00.000Z  90  3.300 //  10.0 //  262.0 //  --- //\n"
                                             "2017-03-15T02:00:10.000Z  90  3.400 //  10.0 //  263.0 //  --- //\n");
  const PrepSummary s = in.run(in.options({"--layout", "maps", "--every", "120", "--box", "0", "10", "0", "10",
                                           "--time-interpolation", "linear"}));
  EXPECT_EQ(in.read("VPRF.INP"), "tec/T201703150000.dat\ntec/T201703150200.dat\n");
  EXPECT_EQ(in.read("tid/I201703150000.dat").substr(0, 46), "2017  3 15  0  0    5.00   10.00  3.200  261.0");
  EXPECT_EQ(in.read("tid/I201703150200.dat").substr(0, 46), "2017  3 15  2  0    5.00   10.00  3.300  262.0");
  EXPECT_EQ(s.epochsWritten, 2);
  EXPECT_EQ(s.epochsLeftOut, 0);
  EXPECT_EQ(s.outsideTimeSpan, 2);
  EXPECT_EQ(s.notNearAnEpoch, 0);
}

// The small maps on day `day` of March 2017, from hour `firstHour`.
std::string shiftedIonex(int day, int firstHour) {
  std::string text = smallIonex();
  for (const auto& [from, to] : {std::pair{std::string("    15     2"), 2}, {std::string("    15     0"), 0}}) {
    char moved[32];
    std::snprintf(moved, sizeof moved, "%6d%6d", day, firstHour + to);
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, from.size(), moved);
    }
  }
  return text;
}

// A missing day between two files is never interpolated across: the gap
// is named, its records are without TEC and its epochs are left out.
TEST(PrepDirectory, MissingDayIsAGap) {
  Inputs in;
  const std::string dayThree = in.dir.write("in/day17.17I", shiftedIonex(17, 0));
  const std::string giro = replaced(smallGiro(), "GEO 51.6N 358.7E", "GEO 5.0N 10.0E") +
                           "2017-03-16T12:00:00.000Z  90  3.900 //  10.90 //  275.0 //    --- //\n"
                           "2017-03-17T01:00:00.000Z  90  4.000 //  11.00 //  276.0 //    --- //\n";
  in.giro = in.dir.write("in/RL052.txt", giro);
  PrepOptions o = in.options({"--time-interpolation", "linear"});
  o.ionexFiles.push_back(dayThree);
  const PrepSummary s = in.run(o);
  const std::vector<std::string> lines = splitLines(in.read("tid/IRL052.dat"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3].substr(0, 16), "2017  3 15  0 37");
  EXPECT_EQ(lines[4].substr(0, 16), "2017  3 17  1  0");
  EXPECT_EQ(s.missingTec, 1);
  EXPECT_NE(in.log.find("vprf-prep: warning: no TEC map from 2017-03-15T02:00 to 2017-03-17T00:00 (a missing map "
                        "or day): TEC is not interpolated across it; records and epochs in between are left out\n"),
            std::string::npos)
      << in.log;

  Inputs maps;
  maps.giro = maps.dir.write("in/RL052.txt", giro);
  PrepOptions m = maps.options({"--layout", "maps", "--every", "720", "--box", "0", "10", "0", "10",
                                "--time-interpolation", "linear"});
  m.ionexFiles.push_back(maps.dir.write("in/day17.17I", shiftedIonex(17, 0)));
  const PrepSummary t = maps.run(m);
  EXPECT_EQ(t.epochsLeftOut, 3);
  EXPECT_EQ(t.nodesMissingTec, 0);
  EXPECT_NE(maps.log.find("vprf-prep: epoch 2017-03-16T12:00: in the gap of the maps from 2017-03-15T02:00 to "
                          "2017-03-17T00:00; epoch left out\n"),
            std::string::npos)
      << maps.log;
}

// Consecutive files give the same directory in every order.
TEST(PrepDirectory, OrderOfTheMapFilesDoesNotMatter) {
  const std::vector<std::string> texts{smallIonex(), shiftedIonex(15, 2), shiftedIonex(15, 6)};
  std::vector<int> order{0, 1, 2};
  std::map<std::string, std::string> reference;
  do {
    Inputs in;
    PrepOptions o = in.options({"--layout", "maps", "--box", "0", "10", "0", "10", "--every", "30",
                                "--time-interpolation", "linear"});
    o.ionexFiles.clear();
    for (int k : order) o.ionexFiles.push_back(in.dir.write("in/" + std::to_string(k) + ".17I", texts[k]));
    in.run(o);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(in.out)) {
      if (entry.is_regular_file()) files[fs::relative(entry.path(), in.out).string()] = readWholeFile(entry.path());
    }
    if (reference.empty()) reference = files;
    EXPECT_EQ(files, reference) << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(reference.count("tec/T201703150000.dat"), 1u);
}

// A station the maps do not cover is told why.
TEST(PrepDirectory, StationsOutsideTheMapsGetTheTrueReason) {
  const struct {
    const char* position;
    std::string reason;
  } cases[] = {
      {"GEO 12.0N 10.0E", "north of the maps' northernmost row, 10 N"},
      {"GEO 2.0S 10.0E", "south of the maps' southernmost row, 0 N"},
      {"GEO 5.0N 25.0E", "outside the regional maps' longitudes, 0 to 20 E"},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.giro = in.dir.write("in/far.txt", replaced(smallGiro(), "GEO 51.6N 358.7E", c.position));
    const PrepSummary s = in.run(in.options({"--layout", "series", "--to", "2017-03-15T00:05"}));
    EXPECT_EQ(s.missingTec, 1) << c.position;
    EXPECT_NE(in.log.find("vprf-prep: RL052 2017-03-15T00:00: no TEC at the station (" + c.reason +
                          "); record left out\n"),
              std::string::npos)
        << in.log;
  }
}

// Every file under a directory with its content.
std::map<std::string, std::string> filesUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    files[name] = entry.is_regular_file() ? readWholeFile(entry.path()) : "(directory)";
  }
  return files;
}

std::string errorOf(Inputs& in, const PrepOptions& o) {
  try {
    in.run(o);
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

// --force replaces a working directory as a whole, in one step: a failure
// on the way leaves the old one byte for byte, and nothing beside it.
TEST(PrepDirectory, ForceReplacesAWorkingDirectoryAtOnce) {
  Inputs in;
  in.dir.write("work/notes.txt", "mine\n");
  EXPECT_EQ(errorOf(in, in.options({"--layout", "series"})),
            "vprf-prep: --out " + in.out + " exists and is not empty (--force replaces it)");
  EXPECT_EQ(errorOf(in, in.options({"--layout", "series", "--force"})),
            "vprf-prep: --out " + in.out + " holds no VPRF.INI: --force replaces only a working directory");
  EXPECT_EQ(filesUnder(in.out), (std::map<std::string, std::string>{{"notes.txt", "mine\n"}}));

  fs::remove_all(in.out);
  in.run(in.options({"--layout", "series"}));
  in.dir.write("work/tid/Iold.dat", "from an earlier run\n");
  const std::map<std::string, std::string> before = filesUnder(in.out);
  // A model set without its last file: the run fails after writing most files.
  for (const char* name : {"VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT"}) {
    in.dir.write(std::string("models/") + name, readWholeFile(kModels + "/" + name));
  }
  PrepOptions broken = in.options({"--layout", "maps", "--force"});
  broken.modelsDir = in.dir.name("models");
  EXPECT_EQ(errorOf(in, broken), "vprf-prep: the model data directory " + broken.modelsDir + " has no VPRF.CF6");
  EXPECT_EQ(filesUnder(in.out), before);
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in.dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"in", "models", "work"}));

  // Temporary directories of runs killed before: removed when no run holds
  // them locked, kept while one does (here the test).
  in.dir.write(".work.vprf-prep-killed/VPRF.INI", "");
  in.dir.write(".work.vprf-prep-living/VPRF.INI", "");
  const int held = open(in.dir.name(".work.vprf-prep-living").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  in.run(in.options({"--layout", "maps", "--force", "--box", "0", "10", "0", "10"}));
  close(held);
  EXPECT_EQ(entries(), (std::vector<std::string>{".work.vprf-prep-living", "in", "models", "work"}));
  EXPECT_FALSE(fs::exists(fs::path(in.out) / "tid" / "Iold.dat"));
  EXPECT_EQ(in.read("VPRF.INI").substr(0, 48), "1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 50 19 2 0   ");
}

// A stream that does something at its first write: the warning of the
// bundled model set comes after the temporary directory exists and before it
// takes the place of --out, the moment of a race with another process.
class FirstWrite : public std::streambuf {
 public:
  explicit FirstWrite(std::function<void()> act) : act_(std::move(act)) {}

 private:
  int overflow(int c) override {
    if (act_) std::exchange(act_, nullptr)();
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    overflow(0);
    return n;
  }
  std::function<void()> act_;
};

// --out changed by someone else while the run works: a directory that
// appeared at a new name, a file put into an empty one, a working directory
// that stopped being one, a second run on the same new name. The run ends
// with its message, leaves what it found as it is and nothing beside it.
TEST(PrepDirectory, OutChangedWhileTheRunWorksIsLeftAsItIs) {
  const struct {
    const char* what;
    std::function<void(Inputs&)> before;  // --out at the start
    std::function<void(Inputs&)> during;  // at the moment of the race
    std::vector<std::string> extra;
    std::string how;
  } cases[] = {
      {"a directory appears at the new name", [](Inputs&) {},
       [](Inputs& in) { in.dir.write("work/mine.txt", "mine\n"); }, {}, "appeared"},
      {"an empty directory gets a file", [](Inputs& in) { fs::create_directories(in.out); },
       [](Inputs& in) { in.dir.write("work/mine.txt", "mine\n"); }, {}, "changed"},
      {"a working directory stops being one",
       [](Inputs& in) { in.run(in.options({"--layout", "series"})); },
       [](Inputs& in) {
         fs::remove(fs::path(in.out) / "VPRF.INI");
         in.dir.write("work/mine.txt", "mine\n");
       },
       {"--force"}, "changed"},
      {"a second run on the same new name ends first", [](Inputs&) {},
       [](Inputs& in) { in.run(in.options({"--layout", "series"})); }, {}, "appeared"},
  };
  for (const auto& c : cases) {
    Inputs in;
    c.before(in);
    std::map<std::string, std::string> found;
    FirstWrite hook([&] {
      c.during(in);
      found = filesUnder(in.out);
    });
    std::ostream warnings(&hook);
    std::ostringstream progress;
    PrepOptions o = in.options(c.extra);
    o.modelsBundled = true;
    try {
      prepareDirectory(o, progress, warnings);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), "vprf-prep: --out " + in.out + " " + c.how +
                                  " while the run worked: left as it is, nothing written")
          << c.what;
    }
    EXPECT_FALSE(found.empty()) << c.what;
    EXPECT_EQ(filesUnder(in.out), found) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in.dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in", "work"})) << c.what;
  }
}

// --out is replaced as a whole, so it may not hold an input of the run or
// the current directory, with --force or without.
TEST(PrepDirectory, OutHoldingAnInputOrTheCurrentDirectoryIsRefused) {
  Inputs in;
  in.run(in.options({"--layout", "series"}));
  const std::string giro = in.dir.write("work/RL052.txt", in.dir.read("in/RL052.txt"));
  PrepOptions o = in.options({"--layout", "series", "--force"});
  o.giroFiles = {giro};
  EXPECT_EQ(errorOf(in, o), "vprf-prep: --out " + in.out + " holds the input " + giro);
  const fs::path home = fs::current_path();
  fs::current_path(fs::path(in.out) / "tid");
  o.giroFiles = {in.dir.name("in/RL052.txt")};
  const std::string inCurrent = errorOf(in, o);
  fs::current_path(home);
  EXPECT_EQ(inCurrent, "vprf-prep: --out " + in.out + " holds the current directory: choose a directory beside it");
  EXPECT_TRUE(fs::is_regular_file(giro));
}

// A stop requested by a signal ends the run with nothing left of it.
TEST(PrepDirectory, StopSignalLeavesNothing) {
  Inputs in;
  volatile std::sig_atomic_t stop = SIGTERM;
  PrepOptions o = in.options();
  o.stopSignal = &stop;
  EXPECT_THROW(in.run(o), PrepInterrupted);
  EXPECT_EQ(std::distance(fs::directory_iterator(in.dir.path()), fs::directory_iterator()), 1);
}

// Faults found before or while writing: the message, and nothing in --out
// or beside it.
TEST(PrepDirectory, RefusalsLeaveNothingBehind) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--from", "2017-03-15T01:00", "--to", "2017-03-15T00:00"},
       "vprf-prep: --from 2017-03-15T01:00 is after --to 2017-03-15T00:00"},
      {{"--from", "2017-03-14T23:00"},
       "vprf-prep: --from 2017-03-14T23:00 --to 2017-03-15T02:00 is not within the maps' span, "
       "2017-03-15T00:00 to 2017-03-15T02:00 (TEC is not extrapolated in time)"},
      {{"--box", "-5", "10", "0", "10"},
       "vprf-prep: --box -5 10 0 10 is not inside the maps (longitudes 0 to 20, latitudes 10 to 0)"},
      {{"--box", "10", "0", "0", "10"}, "vprf-prep: --box WEST EAST SOUTH NORTH needs WEST < EAST and SOUTH < NORTH"},
      {{"--nodes", "102", "11"}, "vprf-prep: --nodes NX NY must lie between 2 and 101"},
      {{"--models", "/nonexistent"}, "vprf-prep: the model data directory /nonexistent has no VPRF.SFK"},
      {{"--soundings", "points.csv", "--layout", "series"},
       "vprf-prep: --soundings needs the maps layout: the observations are compared with each epoch's maps "
       "(vprf-prep --help lists the options)"},
      {{"--sounding-window", "30"}, "vprf-prep: --sounding-window without --soundings (vprf-prep --help lists the options)"},
      {{"--soundings", "points.csv", "--sounding-window", "0"},
       "vprf-prep: --sounding-window needs more than 0 minutes (vprf-prep --help lists the options)"},
  };
  for (const auto& c : cases) {
    Inputs in;
    try {
      in.run(in.options(c.args));
      ADD_FAILURE() << c.message << ": no error";
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_FALSE(fs::exists(in.out)) << c.message;
    EXPECT_EQ(std::distance(fs::directory_iterator(in.dir.path()), fs::directory_iterator()), 1) << c.message;
  }
}

// Observations: each epoch's points within the window (default half the
// step) and the box as its sounding file in layout A, run mode 3.
TEST(PrepDirectory, SoundingsPerEpoch) {
  const std::string points =
      "time,latitude,longitude,height,density\n"
      "2017-03-15T00:10:00.250,5,5,300,1e5\n"   // 00:00
      "2017-03-15T00:15:00,6,4,310,2e5\n"       // 00:30 (the window ends before 00:15)
      "2017-03-15T00:15:00,6,4,40,2e5\n"        // below 85 km
      "2017-03-15T00:45:00,5,5,300,1e5\n"       // after the last epoch's window
      "2017-03-15T00:30:00,5,15,300,1e5\n";     // east of the box
  const std::vector<std::string> common = {"--from", "2017-03-15T00:00", "--to", "2017-03-15T00:30",
                                           "--every", "30", "--box", "0", "10", "0", "10",
                                           "--time-interpolation", "linear", "--soundings"};
  {
    Inputs in;
    std::vector<std::string> args = common;
    args.push_back(in.dir.write("in/points.csv", points));
    const PrepSummary s = in.run(in.options(args));
    EXPECT_EQ(in.read("dmt/D201703150000.dat"),
              "2017  3 15  0 10  0 250    5.0000    5.0000   300.000 1 1.000000e+05 0 0\n");
    EXPECT_EQ(in.read("dmt/D201703150030.dat"),
              "2017  3 15  0 15  0   0    6.0000    4.0000   310.000 2 2.000000e+05 0 0\n");
    EXPECT_EQ((std::vector<long>{s.soundingPointsRead, s.soundingProfilesRead, s.soundingPointsWritten,
                                 s.soundingsLeftOut.heightOutside, s.soundingsOutsideBox, s.soundingsNearNoEpoch}),
              (std::vector<long>{5, 4, 2, 1, 1, 1}));
    EXPECT_TRUE(fs::is_directory(fs::path(in.out) / "dat"));
    const DirectoryConfig loaded(in.out);
    EXPECT_EQ(loaded.runMode, 3);
    EXPECT_EQ(loaded.config.soundingLayoutSwitch, -1.0);
    const PrepOptions options = in.options(args);
    const std::string text = summaryText(s, options);
    EXPECT_NE(text.find("  sounding points read: 5 in 4 profiles, written: 2\n"
                        "  sounding points left out: 0 missing or fill values, 0 off the globe, 0 density not "
                        "positive, 0 density above 1e8 cm^-3, 1 outside 85-20000 km, 1 outside the map box, 1 near "
                        "no epoch\n"
                        "  soundings 2017-03-15T00:00: 1 points in 1 profiles\n"
                        "  soundings 2017-03-15T00:30: 1 points in 1 profiles\n"),
              std::string::npos)
        << text;
  }
  {
    // A window of an hour: every point in the box serves both epochs.
    Inputs in;
    std::vector<std::string> args = common;
    args.push_back(in.dir.write("in/points.csv", points));
    args.insert(args.end(), {"--sounding-window", "60"});
    const PrepSummary s = in.run(in.options(args));
    EXPECT_EQ(s.soundingPointsWritten, 6);
    EXPECT_EQ(s.soundingsNearNoEpoch, 0);
    EXPECT_EQ(splitLines(in.read("dmt/D201703150030.dat")).size(), 3u);
  }
}

// A box of more than 101 map nodes per axis is refused, not thinned.
TEST(PrepDirectory, BoxOfTooManyMapNodes) {
  Inputs in;
  std::string fine = replaced(smallIonex(), "     0.0  20.0   5.0", "     0.0 102.0   1.0");
  in.ionex = in.dir.write("in/fine.17I", fine.substr(0, fine.find("END OF HEADER") + 14));
  // The maps themselves are not needed for the refusal: the header suffices.
  std::string map;
  map += ionexRecord("     1", "START OF TEC MAP");
  map += ionexRecord("  2017     3    15     0     0     0", "EPOCH OF CURRENT MAP");
  for (const char* lat : {"    10.0", "     5.0", "     0.0"}) {
    map += ionexRecord(std::string(lat) + "   0.0 102.0   1.0 450.0", "LAT/LON1/LON2/DLON/H");
    for (int k = 0; k < 103; ++k) map += k % 16 == 15 || k == 102 ? " 100\n" : " 100";
  }
  map += ionexRecord("     1", "END OF TEC MAP");
  in.ionex = in.dir.write("in/fine.17I", fine.substr(0, fine.find("END OF HEADER") + 14) + map);
  try {
    in.run(in.options({"--layout", "maps", "--box", "0", "102", "0", "10"}));
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(), "vprf-prep: the box holds 103 x 3 nodes of the maps; a TEC map file holds at most "
                               "101 per axis: choose a smaller --box");
  }
  EXPECT_FALSE(fs::exists(in.out));
}

// A full disk is an error with the system's reason, never a success.
TEST(OutputFile, FailedWriteIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  try {
    writeWholeFile("/dev/full", std::string(100000, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_STREQ(error.what(), "Output error on file '/dev/full': No space left on device");
  }
}

}  // namespace
}  // namespace vprf::testing
