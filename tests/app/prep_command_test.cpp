// The command line of vprf-prep: its faults, its defaults and the files of
// --soundings.
#include "app/prep_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vprf/errors.hpp>

namespace vprf::testing {
namespace {

// Each case is an argument list and the message expected between "vprf-prep: " and the help hint.
TEST(PrepOptions, CommandLineFaults) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--ionex", "a", "--out", "o", "--bogus"}, "unknown option '--bogus'"},
      {{"--ionex", "a", "--out", "o", "stray"}, "unexpected argument 'stray'"},
      {{"--out", "o"}, "at least one --ionex FILE is required"},
      {{"--ionex", "a"}, "--out DIR is required"},
      {{"--ionex", "a", "--out", "o"}, "at least one --giro FILE is required: TEC maps alone make no job for vprf"},
      {{"--ionex", "a", "--out", "o", "--layout", "grid"}, "--layout is maps or series, not 'grid'"},
      {{"--ionex", "a", "--out", "o", "--from", "2017-03-15 00:00"},
       "--from: '2017-03-15 00:00' is not a UTC time YYYY-MM-DDTHH:MM"},
      {{"--ionex", "a", "--out", "o", "--to", "2017-02-30T00:00"},
       "--to: '2017-02-30T00:00' is not a UTC time YYYY-MM-DDTHH:MM"},
      {{"--ionex", "a", "--out", "o", "--every", "0"}, "--every needs at least 1 minute"},
      {{"--ionex", "a", "--out", "o", "--every", "1.5"}, "--every: '1.5' is not a whole number"},
      {{"--ionex", "a", "--out", "o", "--box", "1", "2", "3"}, "--box needs a value"},
      {{"--ionex", "a", "--out", "o", "--box", "1", "2", "3", "x"}, "--box: 'x' is not a number"},
      {{"--ionex", "a", "--out", "o", "--time-interpolation", "cubic"},
       "--time-interpolation is rotated, linear or nearest, not 'cubic'"},
      {{"--ionex"}, "--ionex needs a value"},
  };
  // The same check as for the other commands. The second argument, "models", is the models
  // directory used when --models is absent.
  for (const auto& c : cases) {
    try {
      (void)parsePrepCommand(c.args, "models");
      // Reached only when the parse did not throw.
      ADD_FAILURE() << c.message << ": no error";
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), "vprf-prep: " + c.message + " (vprf-prep --help lists the options)");
    }
  }
  // --help and --version parse alone: the required --ionex, --giro and --out are not demanded, and
  // the result only sets the matching flag.
  const CommandLine<PrepOptions> help = parsePrepCommand({"--help"}, "models");
  EXPECT_TRUE(help.help);
  const CommandLine<PrepOptions> version = parsePrepCommand({"--version"}, "models");
  EXPECT_TRUE(version.version);
  // Without --models, modelsDir takes the passed default and modelsBundled is true.
  const PrepOptions o = parsePrepCommand({"--ionex", "a", "--giro", "g", "--out", "o"}, "bundled").options;
  EXPECT_EQ(o.modelsDir, "bundled");
  EXPECT_TRUE(o.modelsBundled);
  // The defaults asserted here are rotated interpolation, a minimum confidence of 70 and a
  // 60-minute step.
  EXPECT_EQ(o.timeInterpolation, TimeInterpolation::rotated);
  EXPECT_EQ(o.minConfidence, 70);
  EXPECT_EQ(o.everyMinutes, 60);
}

// --soundings takes every following argument up to the next option name
// ("-" is a file name); the deprecated parsePrepArguments and prepHelpText of
// the library's header give the same command line and help.
TEST(PrepOptions, SoundingFilesAndTheDeprecatedParser) {
  // "-" stays inside the --soundings list, and the next option name, --out, ends it.
  const std::vector<std::string> args{"--ionex", "a", "--giro", "g", "--soundings", "p.nc", "-", "t.csv",
                                      "--out", "o", "--models", "m"};
  const PrepOptions o = parsePrepCommand(args, "bundled").options;
  EXPECT_EQ(o.soundingFiles, (std::vector<std::string>{"p.nc", "-", "t.csv"}));
  EXPECT_EQ(o.outDir, "o");
  EXPECT_EQ(o.modelsDir, "m");
  // An explicit --models clears modelsBundled even though a default was passed.
  EXPECT_FALSE(o.modelsBundled);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const PrepCommand old = parsePrepArguments(args, "bundled");
  EXPECT_THROW((void)parsePrepArguments({"--ionex"}, "bundled"), InputError);
  EXPECT_EQ(prepHelpText(), kPrepUsage);
#pragma GCC diagnostic pop
  EXPECT_FALSE(old.help || old.version);
  EXPECT_EQ(old.options.soundingFiles, o.soundingFiles);
  EXPECT_EQ(old.options.modelsDir, "m");
}

}  // namespace
}  // namespace vprf::testing
