// The configuration file's text as written for a run and read back.
#include "common/run_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/scratch_dir.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;
using testing::splitLines;

// The defaults of every field except runMode are checked through the exact text that runConfigText
// writes for them.
TEST(RunConfigText, DefaultsAsTheProgramReadsThem) {
  RunConfig config;
  config.runMode = 2;
  // The three strings are appended to the first three value lines in order; the empty middle one
  // leaves the second line without a suffix.
  const std::string text = runConfigText(config, TextSlots(), {"   values", "", "   nodes"});
  const auto lines = splitLines(text);
  // The three value lines come first, followed by 32 lines of slot text.
  ASSERT_EQ(lines.size(), 3u + 32u);
  // Field order, as the round-trip test shows: four fit reals, two weights, soundingScale, two
  // switches, two search counts, runMode (2 here), then auxMode.
  EXPECT_EQ(lines[0], "1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 50 19 2 0   values");
  // The map box as xMin xMax yMin yMax.
  EXPECT_EQ(lines[1], "-30 50 30 72.5");
  // The coarse and then the fine grid sizes.
  EXPECT_EQ(lines[2], "17 18 81 86   nodes");
  // With a default TextSlots, the first slot line names the configuration file itself.
  EXPECT_EQ(lines[3], "VPRF.INI");
}

TEST(RunConfigText, EveryValueWrittenReadsBack) {
  RunConfig written;
  written.fit.tecUnitFactor = 2.5e-17;
  written.fit.transitionHeightRatio = 3.0;
  written.fit.bottomsideRatio = 2.0;
  written.fit.searchStep = 0.125;
  written.fit.searchStepsMax = 40;
  written.fit.searchRounds = 7;
  written.fit.auxMode = 1;
  written.weightOffset = 0.02;
  written.weightExponent = 2.0;
  written.soundingScale = 1.25;
  written.soundingLayoutSwitch = -1.0;
  written.mapSwitch = -2.0;
  written.runMode = 33;
  written.mapXMin = -12.34567891;  // 10 significant digits, as written
  written.mapXMax = 21.0;
  written.mapYMin = 35.5;
  written.mapYMax = 61.25;
  written.coarseNx = 9;
  written.coarseNy = 8;
  written.fineNx = 41;
  written.fineNy = 36;
  TextSlots slots;
  slots.set(gridRowFormat, "(1x,10F12.5)");
  const ScratchDir dir;
  const std::string text = runConfigText(written, slots, {"", "", ""});
  // The switches print as the integers -1 and -2, while 3.0 and 2.0 keep their ".0".
  EXPECT_EQ(splitLines(text)[0], "2.5e-17 3.0 2.0 0.125 0.02 2.0 1.25 -1 -2 40 7 33 1");

  TextUnit file(11);
  file.open(dir.write("VPRF.INI", text));
  RunConfig read;
  TextSlots readSlots;
  readRunConfig(file, read, readSlots);
  const FitConfig& a = written.fit;
  const FitConfig& b = read.fit;
  // The tuples are compared exactly, so each real such as 2.5e-17 must read back to the same
  // double.
  EXPECT_EQ(std::make_tuple(a.tecUnitFactor, a.transitionHeightRatio, a.bottomsideRatio, a.searchStep,
                            a.searchStepsMax, a.searchRounds, a.auxMode),
            std::make_tuple(b.tecUnitFactor, b.transitionHeightRatio, b.bottomsideRatio, b.searchStep,
                            b.searchStepsMax, b.searchRounds, b.auxMode));
  EXPECT_EQ(std::make_tuple(written.weightOffset, written.weightExponent, written.soundingScale,
                            written.soundingLayoutSwitch, written.mapSwitch, written.runMode),
            std::make_tuple(read.weightOffset, read.weightExponent, read.soundingScale, read.soundingLayoutSwitch,
                            read.mapSwitch, read.runMode));
  EXPECT_EQ(std::make_tuple(written.mapXMin, written.mapXMax, written.mapYMin, written.mapYMax, written.coarseNx,
                            written.coarseNy, written.fineNx, written.fineNy),
            std::make_tuple(read.mapXMin, read.mapXMax, read.mapYMin, read.mapYMax, read.coarseNx, read.coarseNy,
                            read.fineNx, read.fineNy));
  // The slot text comes back trimmed, without the line's padding.
  EXPECT_EQ(readSlots.trimmed(gridRowFormat), "(1x,10F12.5)");
}

}  // namespace
}  // namespace vprf
