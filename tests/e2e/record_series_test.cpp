// Station series end to end (input kinds 0 and 1): output lines, warnings,
// printed profiles, station tables and their listing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_fixture.hpp"

namespace vprf::testing {
namespace {

// A working directory with the constant models, ion/ for the outputs and the
// given configuration groups.
void prepare(const WorkDir& dir, int runMode, int searchRounds = 19,
             const std::vector<std::pair<int, std::string>>& slots = {}) {
  dir.writeConstantModels();
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  dir.write("tec/T201703151200.dat", "");
  dir.makeDir("ion");
  dir.write("VPRF.INI",
            configText("1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 50 " + std::to_string(searchRounds) +
                           " " + std::to_string(runMode) + " 0",
                       kDefaultGroup2, kDefaultGroup3, slots));
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  std::string field;
  for (char c : line) {
    if (c == ',') {
      result.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  result.push_back(field);
  return result;
}

// Console lines of the job: after the six status lines and before the banner.
// The console between the six model status lines and the banner (six
// lines, seven under the root solver).
std::vector<std::string> jobConsole(const RunResult& result, std::ptrdiff_t bannerLines = 6) {
  const auto out = splitLines(result.out);
  return {out.begin() + 6, out.end() - bannerLines};
}

TEST(RecordSeries, KindsZeroAndOneGiveTheSameLine) {
  WorkDir kind0, kind1;
  prepare(kind0, 0);
  prepare(kind1, 10);
  kind0.write("tid/I201703151200.dat", "2017 3 15 12 30 50.0 14.6 7.25 280.0 3.5 15.0 4.5\n");
  kind1.write("tid/I201703151200.dat", "2017 3 15 12.9 30 50.0 14.6 7.25 280.0 3.5 15.0 4.5\n");
  const RunResult r0 = kind0.run();
  const RunResult r1 = kind1.run();
  ASSERT_EQ(r0.exitStatus, 0) << r0.err;
  ASSERT_EQ(r1.exitStatus, 0) << r1.err;
  const std::string line = kind0.read("ion/I201703151200.dat");
  EXPECT_EQ(line, kind1.read("ion/I201703151200.dat"));
  const auto f = fields(splitLines(line).at(0));
  ASSERT_EQ(f.size(), 35u);
  EXPECT_EQ(f[0] + f[1] + f[2] + f[3] + f[4], "201703151230");
  EXPECT_EQ(f[5], " 45.00");   // magnetic latitude from the map
  EXPECT_EQ(f[8], " 7.250");   // foF2 as read
  EXPECT_EQ(f[13], " 15.0");   // TEC handed to the profiler
  EXPECT_EQ(f[14], "  3.5");   // carried value A
  EXPECT_EQ(f[15], "  4.5");   // carried value B
  EXPECT_EQ(f[17], "12.5000"); // universal time
  EXPECT_EQ(r0.out, r1.out);
}

// --solver search is the default, byte for byte; --solver root fits the
// reachable record to its TEC and ends the job's console output with the
// count of fits that did not converge (here the record whose TEC lies beyond
// any Hs up to 999 km).
TEST(RecordSeries, SolverChoiceAndTheNotConvergedLine) {
  const std::string records =
      "2017 3 15 12 30 50.0 14.6 7.25 280.0 3.5 15.0 4.5\n"
      "2017 3 15 13 30 50.0 14.6 7.25 280.0 3.5 9000.0 4.5\n";
  std::map<std::string, RunResult> results;
  std::map<std::string, std::string> outputs;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--solver", "search"}, {"--solver", "root"}}) {
    WorkDir dir;
    prepare(dir, 0);
    dir.write("tid/I201703151200.dat", records);
    const std::string name = arguments.empty() ? "default" : arguments[1];
    results[name] = dir.run(arguments);
    ASSERT_EQ(results[name].exitStatus, 0) << results[name].err;
    outputs[name] = dir.read("ion/I201703151200.dat");
  }
  EXPECT_EQ(results["search"].out, results["default"].out);
  EXPECT_EQ(outputs["search"], outputs["default"]);
  EXPECT_EQ(results["default"].out.find("not converged"), std::string::npos);

  const auto console = jobConsole(results["root"], 7);
  // The banner keeps the configuration's lines and says how Hs was fitted.
  const auto out = splitLines(results["root"].out);
  EXPECT_EQ(out[out.size() - 5], "topside scale height Hs searched until the profile content matches the TEC");
  EXPECT_EQ(out[out.size() - 4],
            "solver root: Hs solved where the profile content equals the TEC (--solver root)");
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(console[console.size() - 3], jobConsole(results["default"]).back());  // the job's summary
  EXPECT_EQ(console[console.size() - 2],
            " not converged (|misfit| >= 0.01 TEC units after the clamps, or tH, Hp outside the profile): "
            "records 1 of 2, map nodes 0 of 0, soundings 0 of 0");
  // The constant models' index file is empty: both records' dates are missing.
  EXPECT_EQ(console.back(),
            " dates not in the daily index file (indices taken as 0): records 2 of 2, map nodes 0 of 0, "
            "soundings 0 of 0");
  const auto lines = splitLines(outputs["root"]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LE(std::stod(fields(lines[0])[16]), 1e-4);  // value 12, the misfit
  EXPECT_GT(std::stod(fields(lines[1])[16]), 1000.0);
  EXPECT_EQ(fields(lines[1])[10], "999.0");  // Hs on its upper limit
}

TEST(RecordSeries, ReadingRules) {
  WorkDir dir;
  prepare(dir, 0);
  dir.write("tid/I201703151200.dat",
            "2017 3 15 12 0\n 50.0 14.6 7.0 280.0 0 15.0 0\n"  // over two lines
            "2017 3 15 13 0 50.0 14.6 seven 280.0 0 15.0 0\n"  // unreadable: dropped
            "2017 13 15 13 0 50.0 14.6 7.0 280.0 0 15.0 0\n"   // impossible month: dropped
            "2017 3 15 14 0 50.0 14.6 7.0 280.0 0 0.3 0 note\n");  // TEC floored at 0.7
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(dir.read("ion/I201703151200.dat"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(fields(out[0])[3], "12");
  EXPECT_EQ(fields(out[1])[3], "14");
  EXPECT_EQ(fields(out[1])[13], "  0.7");
  EXPECT_TRUE(jobConsole(result).size() == 1 &&
              jobConsole(result)[0] == "        1       2       0       2")
      << result.out;
}

TEST(RecordSeries, WarningLinesFollowTheStatusDigits) {
  struct Case {
    const char* name;
    const char* record;
    bool narrowModels;
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {"status 1001", "2017 3 15 12 0 50.0 14.6 0.5 280.0 0 15.0 0", true,
       {"           1  PxVPR-err",
        "  Warning foF2; adjust profile  2017    3   15   12    0",
        "  Warning  Hs ; adjust profile  2017    3   15   12    0"}},
      {"status 12", "2017 3 15 12 5 50.0 14.6 20.0 50.0 0 15.0 0", false,
       {"          12  PxVPR-err",
        "  Warning foF2; adjust profile  2017    3   15   12    5",
        "  Warning hmF2; adjust profile  2017    3   15   12    5"}},
      {"status 22", "2017 3 15 12 5 50.0 14.6 20.0 1200.0 0 15.0 0", false,
       {"          22  PxVPR-err",
        "  Warning foF2; adjust profile  2017    3   15   12    5",
        "  Warning hmF2; adjust profile  2017    3   15   12    5"}},
      {"status 3000", "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0", true, {}},
      {"status 0", "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0", false, {}},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    std::vector<std::pair<int, std::string>> slots;
    if (c.narrowModels) {
      slots = {{11, "narrow.cf4"}, {3, std::string(c.name) == "status 1001" ? "VPRF.CF5" : "narrow.cf5"}};
    }
    prepare(dir, 0, 19, slots);
    dir.write("tid/I201703151200.dat", std::string(c.record) + "\n");
    const RunResult result = dir.run();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    auto console = jobConsole(result);
    console.pop_back();  // the summary line
    EXPECT_EQ(console, c.console) << c.name;
  }
}

TEST(RecordSeries, PrintedProfileFollowsEachLine) {
  WorkDir dir;
  prepare(dir, 100);
  dir.write("tid/I201703151200.dat",
            "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n"
            "2017 3 15 13 0 50.0 14.6 7.5 290.0 0 16.0 0\n");
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(dir.read("ion/I201703151200.dat"));
  ASSERT_EQ(out.size(), 2u * 344u);
  EXPECT_EQ(fields(out[344])[3], "13");
  EXPECT_EQ(out[1].substr(0, 19), "    1, 9.00000E+01,");
  EXPECT_EQ(out[82].substr(0, 19), "   82, 4.95000E+02,");
  EXPECT_EQ(out[83].substr(0, 19), "   83, 5.00000E+02,");
  EXPECT_EQ(out[343].substr(0, 19), "  343, 2.00000E+04,");
  EXPECT_EQ(out[343].size(), 31u);
}

TEST(RecordSeries, TableListingKeepsEachRowsDate) {
  WorkDir dir;
  prepare(dir, 1);
  dir.write("tid/I201703151200.dat",
            "2017 3 15 12 0 50.0 14.6 7.0 500.0 0 15.0 0\n"
            "2017 3 16 13 15 51.0 15.6 7.5 290.0 0 16.0 0\n"
            "2017 3 17 14 30 52.0 16.6 8.0 300.0 0 17.0 0\n");
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(dir.read("ion/I201703151200.dat"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].substr(0, 44), "2017,03,15,12,00, 45.00, 50.00, 14.60, 7.000");
  EXPECT_EQ(out[1].substr(0, 17), "2017,03,16,13,15,");
  EXPECT_EQ(out[2].substr(0, 17), "2017,03,17,14,30,");
  EXPECT_TRUE(out[2].ends_with(",")) << out[2];
  EXPECT_EQ(fields(out[2]).size(), 15u);
  // tH = 2.2 x hmF2: a transition height above 999.9 km keeps its digits,
  // so a map job can read the table back.
  EXPECT_EQ(fields(out[0])[11], " 1100.0");
}

TEST(RecordSeries, RowLimitEndsTheJob) {
  WorkDir dir;
  prepare(dir, 1, 0);
  std::string series;
  for (int k = 0; k < 29001; ++k) series += "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n";
  dir.write("tid/I201703151200.dat", series);
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(jobConsole(result).back(), "        1   29000       0   29001");
  // The job ended without its listing.
  EXPECT_EQ(dir.read("ion/I201703151200.dat"), "");
}

TEST(RecordSeries, CustomRecordFormat) {
  WorkDir dir;
  prepare(dir, 0, 19, {{9, "(i4,4(1h-,i2.2),1x,f6.1,2(1x,f7.2))"}});
  dir.write("tid/I201703151200.dat", "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n");
  const RunResult result = dir.run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // Items outlast the format: each further record reverts to its last group.
  const auto out = splitLines(dir.read("ion/I201703151200.dat"));
  ASSERT_EQ(out.size(), 15u);
  EXPECT_EQ(out[0], "2017-03-15-12-00   45.0   50.00   14.60");
  EXPECT_EQ(out[1], "    7.00  280.00");
}

TEST(RecordSeries, MalformedRecordFormatStopsTheRun) {
  WorkDir dir;
  prepare(dir, 0, 19, {{9, "i4,4i3"}});
  dir.write("tid/I201703151200.dat", "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(result.err.starts_with("Missing initial left parenthesis in format")) << result.err;
}

}  // namespace
}  // namespace vprf::testing
