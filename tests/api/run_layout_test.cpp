// How a run reads its configuration file and names a job's files, as the
// library offers them to tools that lay out runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/run.hpp>

#include "support/scratch_dir.hpp"

namespace vprf::testing {
namespace {

const std::string kDemo = std::string(VPRF_SOURCE_DIR) + "/demo";

std::string padded(std::string text) {
  text.resize(128, ' ');
  return text;
}

TEST(RunConfigFile, AbsentFileKeepsTheBuiltInValues) {
  const RunConfigFile file = readRunConfigFile(kDemo + "/no-such-VPRF.INI");
  EXPECT_FALSE(file.exists);
  EXPECT_EQ(file.runMode, 0);
  EXPECT_EQ(file.digits, (std::array<std::int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(file.firstSlotLine, 0u);
  EXPECT_EQ(file.slots, file.builtInSlots);
  EXPECT_EQ(file.slots[0], padded("VPRF.INI"));
}

// The demo's steps: the run mode and its digits, and the text slots on the
// lines from firstSlotLine on.
TEST(RunConfigFile, DemoConfigurationsAsTheRunReadsThem) {
  const struct {
    const char* step;
    std::int32_t runMode;
    std::array<std::int32_t, 3> digits;
  } cases[] = {{"maps", 22, {0, 2, 2}}, {"series", 100, {1, 0, 0}}, {"soundings", 33, {0, 3, 3}}};
  for (const auto& c : cases) {
    const std::string path = kDemo + "/configs/" + c.step + ".ini";
    const RunConfigFile file = readRunConfigFile(path);
    EXPECT_TRUE(file.exists) << c.step;
    EXPECT_EQ(file.runMode, c.runMode) << c.step;
    EXPECT_EQ(file.digits, c.digits) << c.step;
    std::ifstream stream(path);
    std::string line;
    for (std::size_t k = 1; k < file.firstSlotLine; ++k) std::getline(stream, line);
    for (std::size_t slot = 0; slot < 3; ++slot) {
      std::getline(stream, line);
      EXPECT_EQ(file.slots[slot], padded(line)) << c.step << " slot " << slot + 1;
    }
  }
}

TEST(RunConfigFile, MalformedFileIsAnInputError) {
  ScratchDir dir;
  const std::string path = dir.write("VPRF.INI", "1e-16 2.2 x\n");
  try {
    (void)readRunConfigFile(path);
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find("VPRF.INI"), std::string::npos) << error.what();
  }
}

// Characters 1-5 of the job line replaced by the directory and kind letter
// of the run mode's digits; names as opened are cut to the job line's length.
TEST(LibraryJobFileNames, PrefixesOfTheRunModesDigits) {
  const struct {
    std::int32_t runMode;
    const char *input, *output;
  } cases[] = {
      {100, "tid/I201703150000.dat", "ion/I201703150000.dat"},
      {22, "ion/I201703150000.dat", "grd/G201703150000.dat"},
      {33, "grd/G201703150000.dat", "dat/D201703150000.dat"},
  };
  for (const auto& c : cases) {
    const JobFileNames names = jobFileNames("xxxxx201703150000.dat", c.runMode);
    EXPECT_EQ(names.input, c.input) << c.runMode;
    EXPECT_EQ(names.inputSlot, c.input) << c.runMode;
    EXPECT_EQ(names.output, c.output) << c.runMode;
    EXPECT_EQ(names.tecMap, "tec/T201703150000.dat") << c.runMode;
    EXPECT_EQ(names.sounding, "dmt/D201703150000.dat") << c.runMode;
    EXPECT_EQ(names.soundingSlot, "dmt/D201703150000.dat") << c.runMode;
  }
}

}  // namespace
}  // namespace vprf::testing
