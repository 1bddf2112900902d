// Run mode digits and the file names a job derives from its job line.
#include "program/job_files.hpp"

#include <gtest/gtest.h>

namespace vprf {
namespace {

// modeDigits splits the mode by C++ integer division, so digits truncate toward zero: -123 gives
// -1, -2, -3, and hundreds may exceed one digit (1234 gives 12).
TEST(RunModeDigits, TruncateTowardZeroAndUnitsCarryTheSign) {
  struct Case {
    std::int32_t mode, hundreds, tens, units;
  };
  const Case cases[] = {
      {0, 0, 0, 0},    {100, 1, 0, 0},  {22, 0, 2, 2},    {33, 0, 3, 3},   {108, 1, 0, 8},
      {-1, 0, 0, -1},  {-12, 0, -1, -2}, {-123, -1, -2, -3}, {1234, 12, 3, 4}, {59, 0, 5, 9},
  };
  for (const Case& c : cases) {
    const RunMode digits = modeDigits(c.mode);
    EXPECT_EQ(digits.hundreds, c.hundreds) << c.mode;
    EXPECT_EQ(digits.tens, c.tens) << c.mode;
    EXPECT_EQ(digits.units, c.units) << c.mode;
  }
}

// The tens digit picks the input prefix and the units digit the output prefix, each replacing the
// job line's first five characters. Hundreds play no part (133 acts as 33), and negative digits
// take tid/I and ion/I. tecMap is the job line itself and the sounding file uses dmt/D.
TEST(JobFileNames, PrefixesChosenByTheModeDigits) {
  struct Case {
    std::int32_t mode;
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {0, "tid/I", "ion/I"},  {1, "tid/I", "ion/I"},  {2, "tid/I", "grd/G"},
      {3, "tid/I", "dat/D"},  {4, "tid/I", "tec/T"},  {9, "tid/I", "tec/T"},
      {10, "tid/I", "ion/I"}, {22, "ion/I", "grd/G"}, {33, "grd/G", "dat/D"},
      {-1, "tid/I", "ion/I"}, {-12, "tid/I", "ion/I"}, {50, "tec/T", "ion/I"},
      {92, "tec/T", "grd/G"}, {133, "grd/G", "dat/D"},
  };
  for (const Case& c : cases) {
    TextSlots slots;
    slots.set(jobLine, "tec/T201703151200.dat");
    const JobFiles files = deriveJobFiles(slots, modeDigits(c.mode));
    EXPECT_EQ(files.input, std::string(c.input) + "201703151200.dat") << c.mode;
    EXPECT_EQ(files.output, std::string(c.output) + "201703151200.dat") << c.mode;
    EXPECT_EQ(files.tecMap, "tec/T201703151200.dat") << c.mode;
    EXPECT_EQ(files.sounding, "dmt/D201703151200.dat") << c.mode;
    EXPECT_EQ(slots.trimmed(jobInputFileName), files.input) << c.mode;
    // The sounding slot stays 128 characters wide while the input name comes back trimmed.
    EXPECT_EQ(slots[soundingFileName].size(), 128u);
  }
}

// With a two-character job line the names are cut to two characters, while inputSlot keeps the
// full prefix.
TEST(JobFileNames, NamesTakeTheLengthOfTheJobLine) {
  TextSlots slots;
  slots.set(jobLine, "ab");
  const JobFiles files = deriveJobFiles(slots, modeDigits(0));
  EXPECT_EQ(files.input, "ti");
  EXPECT_EQ(files.inputSlot, "tid/I");
}

}  // namespace
}  // namespace vprf
