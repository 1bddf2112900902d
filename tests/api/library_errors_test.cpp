// The library's errors: the exception type and the exact text for every
// way an argument or an input file can be refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vprf/errors.hpp>
#include <vprf/grid.hpp>
#include <vprf/models.hpp>
#include <vprf/profile.hpp>
#include <vprf/run.hpp>

#include "support/scratch_dir.hpp"

namespace vprf::testing {
namespace {

namespace fs = std::filesystem;

// The demo directory of the source tree: the models are loaded from it, and its model files are
// copied from it for the malformed-file case.
const fs::path kDemo = fs::path(VPRF_SOURCE_DIR) / "demo";

// Which catch clause a case must land in. Missing means a std::filesystem::filesystem_error with
// no_such_file_or_directory.
enum class Kind { InvalidArgument, Input, Output, Missing };

// One refusal: a label for the trace, a call given the case's own scratch directory, the expected
// kind, and the expected text. The first '#' of that text becomes the scratch directory's path.
struct ErrorCase {
  const char* what;
  std::function<void(const ScratchDir&)> call;
  Kind kind;
  std::string message;  // what(); for Missing the path named
};

// A record the fit accepts. Cases put it at index 0 and a changed copy at index 1, so the message
// must name record 1.
StationRecord goodRecord() {
  StationRecord r;
  r.year = 2017;
  r.month = 3;
  r.day = 15;
  r.hour = 12;
  r.latitude = 50.0;
  r.longitude = 14.6;
  r.foF2 = 7.2;
  r.hmF2 = 280.0;
  r.tec = 15.0;
  return r;
}

// Fits on 2 workers with the demo models, loaded once for all cases. The results are dropped; only
// the exception matters.
void fitMany(std::vector<StationRecord> records) {
  static const Models models = Models::load(kDemo);
  std::vector<FitResult> results(records.size());
  models.fit(records, results, 2);
}

// Two x nodes and two y nodes with `layers` copies of the same four values. One layer is written,
// three are refused, six fill the full-device test.
Grid twoByTwo(std::size_t layers) {
  return Grid{{0.0, 1.0}, {0.0, 1.0}, std::vector<std::vector<double>>(layers, {1, 2, 3, 4})};
}

TEST(LibraryErrors, EachRefusalHasItsTypeAndText) {
  StationRecord nanFoF2 = goodRecord();
  nanFoF2.foF2 = std::nan("");
  StationRecord badMonth = goodRecord();
  badMonth.month = 13;
  StationRecord overPole = goodRecord();
  overPole.latitude = 95.0;
  const std::vector<ErrorCase> cases = {
      {"non-finite record value", [&](const ScratchDir&) { fitMany({goodRecord(), nanFoF2}); },
       Kind::InvalidArgument, "record 1: foF2 is not finite"},
      {"impossible date", [&](const ScratchDir&) { fitMany({badMonth}); }, Kind::InvalidArgument,
       "record 0: impossible date or time"},
      {"non-finite configuration",
       [](const ScratchDir&) { Models::load(kDemo, FitConfig{.searchStep = INFINITY}); },
       Kind::InvalidArgument, "configuration value searchStep must be finite and > 0, not inf"},
      {"latitude beyond a pole", [&](const ScratchDir&) { fitMany({goodRecord(), overPole}); },
       Kind::InvalidArgument, "record 1: latitude 95 outside -90..90"},
      {"bottomside ratio 0",
       [](const ScratchDir&) { Models::load(kDemo, FitConfig{.bottomsideRatio = 0.0}); },
       Kind::InvalidArgument, "configuration value bottomsideRatio must be finite and > 0, not 0"},
      {"negative search rounds",
       [](const ScratchDir&) { Models::load(kDemo, FitConfig{.searchRounds = -1}); },
       Kind::InvalidArgument, "configuration value searchRounds must be 0..1000, not -1"},
      {"search steps beyond any practical run",
       [](const ScratchDir&) { Models::load(kDemo, FitConfig{.searchStepsMax = 1001}); },
       Kind::InvalidArgument, "configuration value searchStepsMax must be 0..1000, not 1001"},
      {"missing model directory", [](const ScratchDir& d) { Models::load(d.name("none")); },
       Kind::Missing, "none"},
      {"malformed model file",
       [](const ScratchDir& d) {
         // Copies all six demo model files, so the only fault is the broken VPRF.CF4, read through
         // unit 13.
         for (const char* name : {"VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"})
           fs::copy_file(kDemo / name, d.name(name));
         // The third item "x" is no real number, hence "item 3".
         d.write("VPRF.CF4", "1 2 x\n");
         Models::load(d.path());
       },
       Kind::Input, "Input error on unit 13, file '#/VPRF.CF4': Bad real number in item 3 of list input"},
      {"non-finite density parameter",
       [](const ScratchDir&) {
         double out = 0.0;
         const double h = 300.0;
         // The third parameter is NaN; the message names it hs. The height and the output are
         // spans of one element.
         density({7.0, 280.0, NAN, 800.0, 700.0}, 2.5, {&h, 1}, {&out, 1});
       },
       Kind::InvalidArgument, "hs is not finite"},
      {"missing grid file", [](const ScratchDir& d) { readGridFile(d.name("g.dat")); },
       Kind::Missing, "g.dat"},
      {"node counts out of range",
       [](const ScratchDir& d) {
         // The header gives node counts 1 and 2; 1 is below the lowest allowed count, 2.
         d.write("g.dat", "DSAA\n 1 2\n0 1\n0 1\n0 1\n1\n1\n");
         readGridFile(d.name("g.dat"));
       },
       Kind::Input, "Grid file '#/g.dat': node counts outside 2..101"},
      {"grid file that ends within a grid",
       [](const ScratchDir& d) {
         d.write("g.dat", "DSAA\n 2 2\n0 1\n0 1\n0 1\n1 2\n");
         readGridFile(d.name("g.dat"));
       },
       Kind::Input, "#/g.dat:6: the file ends within a grid"},
      {"letter among a grid's values",
       [](const ScratchDir& d) {
         d.write("g.dat", "DSAA\n 2 2\n0 1\n0 1\n0 1\n1 2\n3 x\n");
         gridEndLines(d.name("g.dat"));
       },
       Kind::Input, "#/g.dat:7: Bad real number in item 2 of list input"},
      {"three layers", [](const ScratchDir& d) { writeGridFile(d.name("g.dat"), twoByTwo(3)); },
       Kind::InvalidArgument, "a grid file holds 1 or 6 layers, not 3"},
      {"malformed row layout",
       [](const ScratchDir& d) { writeGridFile(d.name("g.dat"), twoByTwo(1), "(1x,25F8.2"); },
       Kind::InvalidArgument, "row format: "},
      {"value beyond the row format",
       [](const ScratchDir& d) {
         // 123456.5 printed as F8.2 is "123456.50", nine characters for an eight-character field.
         Grid grid = twoByTwo(1);
         grid.layers[0][2] = 123456.5;
         writeGridFile(d.name("g.dat"), grid);
       },
       Kind::InvalidArgument, "grid value 123456.5 does not fit the row format (1x,25F8.2)"},
      {"unwritable grid file",
       [](const ScratchDir& d) { writeGridFile(d.name("none/g.dat"), twoByTwo(1)); }, Kind::Output,
       "Cannot write grid file '#/none/g.dat': No such file or directory"},
      {"missing working directory",
       [](const ScratchDir& d) { runDirectory(d.name("none"), {}, {}); }, Kind::Missing, "none"},
  };
  // Each case gets a fresh scratch directory, so files written by one case never reach another.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    std::string expected = c.message;
    if (const auto at = expected.find('#'); at != std::string::npos)
      expected.replace(at, 1, dir.path().string());
    try {
      c.call(dir);
      // Reached only when the call returned normally.
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(c.kind, Kind::Missing);
      EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
      EXPECT_EQ(e.path1().filename(), expected);
    } catch (const InputError& e) {
      EXPECT_EQ(c.kind, Kind::Input);
      EXPECT_EQ(e.what(), expected);
    } catch (const OutputError& e) {
      EXPECT_EQ(c.kind, Kind::Output);
      EXPECT_EQ(e.what(), expected);
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(c.kind, Kind::InvalidArgument);
      // Compared as a prefix, so "row format: " matches whatever detail the library appends.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    }
  }
}

// A failed write is an error even when the folder exists: the full device.
TEST(LibraryErrors, FullDiskIsAnError) {
  // /dev/full opens but fails every write with "no space left on device"; systems without it skip
  // the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Six layers make the grid itself acceptable, so the failed write is the only possible fault.
  EXPECT_THROW(writeGridFile("/dev/full", twoByTwo(6)), OutputError);
}

}  // namespace
}  // namespace vprf::testing
