// The program as a whole in temporary working directories: start-up, job
// list handling, file names of a job, job end and the fatal diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "common/version.hpp"
#include "support/run_fixture.hpp"

namespace vprf::testing {
namespace {

// Every run that gets through its jobs ends standard output with these six lines, so tests match
// them as a suffix; the model status lines and any job lines come before them.
const std::string kBanner =
    "vprf " + std::string(kVersion) + " - vertical electron-density profiles from 85 km to 20000 km\n"
    "F2 layer and plasmasphere as two Chapman layers, fitted to foF2, hmF2, TEC\n"
    "topside scale height Hs searched until the profile content matches the TEC\n"
    "outputs: record profiles, station tables, maps of foF2 hmF2 Hs tH Hp TEC,\n"
    "and soundings compared with the model\n"
    "vprf: run complete\n";

// Builds VPRF.INI from group 1 with the given run mode and the default groups 2 and 3; the tests
// below pick the job's behaviour through the digits of this mode alone.
std::string configForMode(int runMode) {
  return configText(group1WithMode(runMode), kDefaultGroup2, kDefaultGroup3);
}

// The six status lines of a successful load (record count of the index file aside).
void expectModelStatusLines(const std::vector<std::string>& out) {
  // ASSERT in a void helper returns only from the helper, so the calling test goes on and its own
  // later checks still report.
  ASSERT_GE(out.size(), 6u);
  // The index file's line is checked in two parts, the 12-column status field and the name at the
  // end; whatever lies between them depends on the model data and is left unchecked.
  EXPECT_EQ(out[0].substr(0, 12), "           0");
  EXPECT_TRUE(out[0].ends_with(" VPRF.SFK"));
  EXPECT_EQ(out[1], "           0 VPRF.CF4");
  EXPECT_EQ(out[2], "           0 VPRF.CF5");
  EXPECT_EQ(out[3], "           0 VPRF.CF3");
  EXPECT_EQ(out[4], "           0 VPRF.LAT");
  // Only the name is checked here; the status of VPRF.CF6 depends on the term model, as the
  // capacity test's largest index sum minus 30 shows.
  EXPECT_TRUE(out[5].ends_with(" VPRF.CF6"));
}

// With neither VPRF.INI nor VPRF.INP present the run still exits 0; each missing file is named on
// standard output, the configuration's name followed by 120 spaces, and no report file is created.
TEST(Startup, MissingConfigurationAndJobList) {
  WorkDir dir;
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, " VPRF.INI" + std::string(120, ' ') + " NOT EXISTS \n" +
                            " VPRF.INP NOT EXISTS \n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(dir.exists("VPRF.OUT"));
}

// Arguments other than --solver NAME never start a run: --version and
// --help print and exit 0, any other argument (a working directory given by
// mistake, a short option, a second argument, a solver without a name or with
// an unknown one) is named on the error stream with the usage, exit 2.
TEST(CommandLine, PrintsOrRejectsWithoutRunning) {
  // Each case pairs an argument vector with the exact exit status and the exact text of both
  // streams.
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out, err;
  };
  const std::string usage(kUsage);
  // A second argument after --version or --help, an empty string, a solver name in another case
  // ('Root') and a name placed before --solver are all rejected, and the message names the first
  // argument that is out of place.
  const Case cases[] = {
      {{"--version"}, 0, "vprf " + std::string(kVersion) + "\n", ""},
      {{"--help"}, 0, usage, ""},
      {{"."}, 2, "", "vprf: unexpected argument '.'\n" + usage},
      {{"VPRF.INI"}, 2, "", "vprf: unexpected argument 'VPRF.INI'\n" + usage},
      {{"-h"}, 2, "", "vprf: unexpected argument '-h'\n" + usage},
      {{"--version", "--help"}, 2, "", "vprf: unexpected argument '--help'\n" + usage},
      {{"--help", "run"}, 2, "", "vprf: unexpected argument 'run'\n" + usage},
      {{""}, 2, "", "vprf: unexpected argument ''\n" + usage},
      {{"--solver"}, 2, "", "vprf: --solver needs a name: search or root\n" + usage},
      {{"--solver", "newton"}, 2, "", "vprf: unknown solver 'newton' (search or root)\n" + usage},
      {{"--solver", "Root"}, 2, "", "vprf: unknown solver 'Root' (search or root)\n" + usage},
      {{"--solver", "root", "."}, 2, "", "vprf: unexpected argument '.'\n" + usage},
      {{"root", "--solver"}, 2, "", "vprf: unexpected argument 'root'\n" + usage},
  };
  // Each case gets a fresh directory with model data, a valid configuration and an empty job list,
  // so an argument wrongly accepted would run and create VPRF.OUT, which the last check catches.
  for (const Case& c : cases) {
    WorkDir dir;
    dir.copyModelData();
    dir.write("VPRF.INI", configForMode(0));
    dir.write("VPRF.INP", "");
    const RunResult result = dir.run(c.arguments);
    // Every case has at least one argument, so c.arguments[0] is always in range as the failure
    // label.
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.arguments[0];
    EXPECT_EQ(result.out, c.out) << c.arguments[0];
    EXPECT_EQ(result.err, c.err) << c.arguments[0];
    EXPECT_FALSE(dir.exists("VPRF.OUT")) << c.arguments[0];
  }
}

TEST(Startup, EmptyJobListPrintsTheBanner) {
  WorkDir dir;
  dir.copyModelData();
  dir.write("VPRF.INI", configForMode(0));
  dir.write("VPRF.INP", "");
  // A report already present shows whether the run truncates VPRF.OUT when no job writes to it.
  dir.write("VPRF.OUT", "old report\n");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0);
  const auto out = splitLines(result.out);
  expectModelStatusLines(out);
  EXPECT_TRUE(result.out.ends_with(kBanner));
  // Twelve lines: the six model status lines and the six banner lines, with no job line between
  // them.
  EXPECT_EQ(out.size(), 12u);
  // Connected but never written: the old report stays.
  EXPECT_EQ(dir.read("VPRF.OUT"), "old report\n");
}

// Deleting VPRF.CF4 stops the run after its load, with exit status 0: three lines only, the index
// file's status, the NOT EXISTS line and status 1000, and no banner.
TEST(Startup, MissingSecondModelFileEndsTheRunWithoutBanner) {
  WorkDir dir;
  dir.copyModelData();
  std::filesystem::remove(dir.path() / "VPRF.CF4");
  dir.write("VPRF.INI", configForMode(0));
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0);
  const auto out = splitLines(result.out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], " VPRF.CF4" + std::string(120, ' ') + " NOT EXISTS ");
  EXPECT_EQ(out[2], "        1000 VPRF.CF4");
}

// VPRF.CF3 reports 2000 where VPRF.CF4 reports 1000, so the status tells which model file failed;
// the run's output ends on that line.
TEST(Startup, MissingThreeInputModelShows2000) {
  WorkDir dir;
  dir.copyModelData();
  std::filesystem::remove(dir.path() / "VPRF.CF3");
  dir.write("VPRF.INI", configForMode(0));
  dir.write("VPRF.INP", "");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.out.ends_with("        2000 VPRF.CF3\n"));
}

TEST(Jobs, MissingInputThenASecondJob) {
  WorkDir dir;
  dir.copyModelData();
  // Tens digit 5: the job opens its files and does nothing else; its input
  // keeps the job line's own name, here the TEC map.
  dir.write("VPRF.INI", configForMode(50));
  dir.write("VPRF.INP", "tec/T201703151200.dat\ntec/T201703151300.dat\n");
  dir.makeDir("ion");
  dir.write("tec/T201703151300.dat", "");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(result.out);
  // Six status lines, the NOT EXISTS line, one summary line per job and the six banner lines; only
  // the two summary lines reach VPRF.OUT.
  ASSERT_EQ(out.size(), 6u + 3u + 6u);
  EXPECT_EQ(out[6], " tec/T201703151200.dat NOT EXISTS ");
  EXPECT_EQ(out[7], "        1       0       0       0");
  EXPECT_EQ(out[8], "        2       0       0       0");
  EXPECT_EQ(dir.read("VPRF.OUT"), out[7] + "\n" + out[8] + "\n");
  // The first job's missing input does not stop the second, which still creates its output file
  // although it does nothing else.
  EXPECT_TRUE(dir.exists("ion/I201703151300.dat"));
}

TEST(Jobs, MissingTecMapIsReportedAndTheJobGoesOn) {
  WorkDir dir;
  dir.copyModelData();
  dir.write("VPRF.INI", configForMode(0));
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  dir.makeDir("ion");
  dir.write("tid/I201703151200.dat", "");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(result.out);
  // Six status lines, the NOT EXISTS line for the map, the job's summary line and the banner: the
  // job runs on its empty station input without the map.
  ASSERT_EQ(out.size(), 6u + 2u + 6u);
  EXPECT_EQ(out[6], " tec/T201703151200.dat NOT EXISTS ");
  EXPECT_EQ(out[7], "        1       0       0       0");
}

TEST(Jobs, OutputThatWouldOverwriteAnInputIsRefused) {
  WorkDir dir;
  dir.copyModelData();
  // Units digit 4 keeps the job line's own prefix: the output would be the TEC map.
  dir.write("VPRF.INI", configForMode(4));
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  dir.write("tid/I201703151200.dat", "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n");
  dir.write("tec/T201703151200.dat", "precious TEC map\n");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const auto out = splitLines(result.out);
  ASSERT_GE(out.size(), 8u);
  // The job is skipped with this line and a summary of zeros, and the map keeps its bytes.
  EXPECT_EQ(out[6], " Output file is an input file: tec/T201703151200.dat");
  EXPECT_EQ(out[7], "        1       0       0       0");
  EXPECT_EQ(dir.read("tec/T201703151200.dat"), "precious TEC map\n");
}

TEST(Jobs, OutputReachedThroughALinkIsRefusedToo) {
  WorkDir dir;
  dir.copyModelData();
  dir.write("VPRF.INI", configForMode(0));
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  dir.write("tid/I201703151200.dat", "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n");
  // ion/ is a link to tid/: the output ion/I... is the input tid/I...
  std::filesystem::create_directory_symlink("tid", dir.path() / "ion");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find(" Output file is an input file: ion/I201703151200.dat\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("tid/I201703151200.dat"), "2017 3 15 12 0 50.0 14.6 7.0 280.0 0 15.0 0\n");
}

TEST(Fatal, OutputDirectoryMissingStopsWithStatus2) {
  WorkDir dir;
  dir.copyModelData();
  dir.write("VPRF.INI", configForMode(0));
  dir.write("VPRF.INP", "tec/T201703151200.dat\n");
  dir.write("tid/I201703151200.dat", "");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 2);
  // Only the start of the message is fixed; the system's reason follows it, and the run ends with
  // status 2.
  EXPECT_TRUE(result.err.starts_with("Cannot open file 'ion/I201703151200.dat': ")) << result.err;
}

TEST(Fatal, ShortConfigurationFiles) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string thirtyOneLines = configForMode(0);
  // Searching back from size() - 2 skips the final newline and finds the one ending the line
  // before, so the erase drops the last line: "a\nb\n" has size 4, rfind('\n', 2) is 1, and "a\n"
  // remains.
  thirtyOneLines.erase(thirtyOneLines.rfind('\n', thirtyOneLines.size() - 2) + 1);
  // Each text ends before a read its mode needs. The directories hold no model data, yet standard
  // output stays empty, so the configuration is read before any model file is checked.
  const Case cases[] = {
      {"31 text lines", thirtyOneLines},
      {"mode 108 without group 5", configForMode(108)},
      {"group 3 cut short", group1WithMode(0) + "\n" + kDefaultGroup2 + "\n17 18\n"},
  };
  for (const Case& c : cases) {
    WorkDir dir;
    dir.write("VPRF.INI", c.text);
    const RunResult result = dir.run();
    EXPECT_EQ(result.exitStatus, 2) << c.name;
    EXPECT_EQ(result.err, "Input error on unit 11, file 'VPRF.INI': End of file\n") << c.name;
    EXPECT_EQ(result.out, "") << c.name;
  }
}

TEST(Fatal, MalformedConfigurationValue) {
  WorkDir dir;
  // Counting from 1, the seven reals are items 1 to 7 and the two zeros items 8 and 9, so "fifty"
  // is item 10, the integer the message names.
  dir.write("VPRF.INI", configText("1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 fifty 19 0 0",
                                   kDefaultGroup2, kDefaultGroup3));
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err,
            "Input error on unit 11, file 'VPRF.INI': Bad integer for item 10 in list input\n");
}

TEST(Config, GroupOverSeveralLinesAndSlashKeepDefaults) {
  WorkDir dir;
  dir.copyModelData();
  // Group 1 over three lines ending with a slash after field 11: runMode keeps
  // -1 (digits 0, 0, -1), so the output prefix is "ion/I".
  dir.write("VPRF.INI", configText("1e-16 2.2 2.5\n0.05 0.01 1.5 1.0\n0 0 50 19 /", kDefaultGroup2,
                                   kDefaultGroup3, {{2, "jobs.txt"}, {26, "custom last line"}}));
  dir.write("jobs.txt", "tec/T201703151200.dat\n");
  dir.makeDir("ion");
  dir.write("tid/I201703151200.dat", "");
  const RunResult result = dir.run();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(dir.exists("ion/I201703151200.dat"));
  EXPECT_TRUE(result.out.ends_with("\ncustom last line\n"));
}

}  // namespace
}  // namespace vprf::testing
