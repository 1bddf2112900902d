// Units: existence test, connection, line reading, replacement of old
// content by the first record written, flushing while a fault unwinds, failed
// writes and what a fault leaves of the files being written.
#include "textio/text_unit.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <vector>

#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

std::vector<std::string> allLines(TextUnit& unit) {
  std::vector<std::string> lines;
  while (auto line = unit.nextLine()) lines.emplace_back(*line);
  return lines;
}

TEST(FileExists, AnyEntryOfTheNameWithTrailingBlanksIgnored) {
  ScratchDir dir;
  const std::string file = dir.write("VPRF.INP", "x\n");
  EXPECT_TRUE(fileExists(file));
  EXPECT_TRUE(fileExists(file + "      "));
  EXPECT_TRUE(fileExists(dir.path().string()));
  EXPECT_FALSE(fileExists(dir.name("VPRF.OUT")));
  EXPECT_FALSE(fileExists(std::string(kTextWidth, ' ')));
  EXPECT_EQ(trimRight("tec/T2017.dat   "), "tec/T2017.dat");
  EXPECT_EQ(trimRight("    "), "");
}

TEST(UnitTable, RelativeNamesAreTakenInTheBaseDirectory) {
  // The process's working directory plays no part: a relative name is found,
  // read, written and discarded in the base; an absolute name is itself;
  // messages show the names as given.
  ScratchDir dir;
  dir.write("in.dat", "line\n");
  std::ostringstream console;
  UnitTable units(console, dir.path());
  EXPECT_TRUE(units.exists("in.dat  "));
  EXPECT_FALSE(units.exists("out.dat"));
  units.open(12, "in.dat");
  EXPECT_EQ(units[12].name(), "in.dat");
  EXPECT_EQ(allLines(units[12]), std::vector<std::string>{"line"});
  units.open(10, "out.dat");
  units[10].writeRecord("written");
  units.close(10);
  EXPECT_EQ(dir.read("out.dat"), "written\n");
  units.open(10, dir.name("absolute.dat"));
  units[10].writeRecord("x");
  units[10].discard();
  EXPECT_FALSE(fileExists(dir.name("absolute.dat")));
  try {
    units.open(12, "missing/in.dat");
    FAIL() << "opened a file in a missing folder";
  } catch (const FatalError& fault) {
    EXPECT_EQ(std::string(fault.what()), "Cannot open file 'missing/in.dat': No such file or directory");
  }
}

TEST(TextUnit, LineEnds) {
  struct Case {
    const char* content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nlast", {"a", "last"}},
      {"a\r\n\r\n  \nb", {"a", "", "  ", "b"}},
      {"lone\rcr\n", {"lone\rcr"}},
      {"cr at end\r", {"cr at end\r"}},
      {"two\r\r\n", {"two\r"}},
      {"\n", {""}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    TextUnit unit(12);
    unit.open(dir.write("in.dat", c.content));
    EXPECT_EQ(allLines(unit), c.lines) << ::testing::PrintToString(std::string(c.content));
  }
}

TEST(TextUnit, OpenCreatesMissingFileAndTrimsName) {
  ScratchDir dir;
  TextUnit unit(10);
  EXPECT_FALSE(unit.connected());
  unit.open(dir.name("new.dat") + "     ");
  EXPECT_TRUE(unit.connected());
  EXPECT_EQ(unit.name(), dir.name("new.dat"));
  EXPECT_TRUE(fileExists(dir.name("new.dat")));
  EXPECT_FALSE(unit.nextLine());
  unit.close();
  EXPECT_FALSE(unit.connected());
  unit.close();  // closing an unconnected unit does nothing
  EXPECT_EQ(dir.read("new.dat"), "");
}

TEST(TextUnit, OpenFailuresNameTheFileAndTheReason) {
  ScratchDir dir;
  TextUnit unit(12);
  const std::string folder = dir.path().string();
  const std::string orphan = dir.name("no/such.dat");
  const std::pair<std::string, std::string> cases[] = {
      {folder, "Cannot open file '" + folder + "': Is a directory"},
      {orphan, "Cannot open file '" + orphan + "': No such file or directory"},
  };
  for (const auto& [name, message] : cases) {
    try {
      unit.open(name);
      ADD_FAILURE() << "opened " << name;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.what(), message);
    }
    EXPECT_FALSE(unit.connected());
  }
}

TEST(TextUnit, RewindReadsFromTheFirstLineAgain) {
  ScratchDir dir;
  TextUnit unit(13);
  unit.open(dir.write("map.grd", "DSAA\n3 4\n"));
  EXPECT_EQ(*unit.nextLine(), "DSAA");
  EXPECT_EQ(*unit.nextLine(), "3 4");
  EXPECT_FALSE(unit.nextLine());
  unit.rewind();
  EXPECT_EQ(allLines(unit), (std::vector<std::string>{"DSAA", "3 4"}));
}

TEST(TextUnit, FirstRecordReplacesOldContentLaterOnesAppend) {
  ScratchDir dir;
  const std::string name = dir.write("VPRF.OUT", "old 1\nold 2\nold 3\n");
  {
    TextUnit unit(15);
    unit.open(name);  // connected, never written: content stays
    unit.close();
  }
  EXPECT_EQ(dir.read("VPRF.OUT"), "old 1\nold 2\nold 3\n");
  {
    TextUnit unit(15);
    unit.open(name);
    unit.writeRecord("new");
    unit.writeRecord("");
    unit.writeRecord("last");
  }
  EXPECT_EQ(dir.read("VPRF.OUT"), "new\n\nlast\n");
  TextUnit unit(15);
  unit.open(name);
  unit.writeRecord("again");
  unit.close();
  EXPECT_EQ(dir.read("VPRF.OUT"), "again\n");
  // The same unit number is then connected to another file.
  unit.open(dir.write("other.dat", "x\n"));
  EXPECT_EQ(*unit.nextLine(), "x");
}

TEST(UnitTable, ConsoleIsUnitSixAndFilesAreReachedByNumber) {
  ScratchDir dir;
  std::ostringstream console;
  UnitTable units(console);
  EXPECT_EQ(&units.console(), &units[kConsoleUnit]);
  EXPECT_TRUE(units.console().connected());
  units.console().writeRecord(" status");
  units.close(14);  // never connected: nothing happens
  units.open(10, dir.name("out.dat"));
  units[10].writeRecord("line");
  units.flushAll();
  EXPECT_EQ(dir.read("out.dat"), "line\n");
  units.close(10);
  units.open(10, dir.name("out.dat"));
  units.rewind(10);
  EXPECT_EQ(*units[10].nextLine(), "line");
  EXPECT_EQ(console.str(), " status\n");
  EXPECT_THROW(units[100], FatalError);
  EXPECT_THROW(units[12].writeRecord("x"), FatalError);
}

TEST(UnitTable, RecordsWrittenBeforeAFaultAreOnDisk) {
  ScratchDir dir;
  std::ostringstream console;
  try {
    UnitTable units(console);
    units.open(10, dir.name("ion.dat"));
    units.open(15, dir.name("VPRF.OUT"));
    for (int i = 0; i < 5000; ++i) units[10].writeRecord("2017,03,15,12,00,  1.234");
    units[15].writeRecord("       1       1       0       1");
    units.console().writeRecord(" 0 VPRF.SFK");
    throw FatalError("Input error");
  } catch (const FatalError&) {
  }
  EXPECT_EQ(dir.read("ion.dat").size(), 5000u * 25u);
  EXPECT_EQ(dir.read("VPRF.OUT"), "       1       1       0       1\n");
  EXPECT_EQ(console.str(), " 0 VPRF.SFK\n");
}

// A full device: the record waits in the buffer, so the fault shows at the
// flush or close, or at a write once the buffer is full. The device itself is
// left as it is.
TEST(TextUnit, FailedWritesNameTheUnitTheFileAndTheReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string message = "Output error on unit 10, file '/dev/full': No space left on device";
  enum class Step { flush, close, manyRecords };
  for (Step step : {Step::flush, Step::close, Step::manyRecords}) {
    TextUnit unit(10);
    unit.open("/dev/full");
    unit.writeRecord("2017,03,15,12,00,  1.234");
    try {
      switch (step) {
        case Step::flush: unit.flush(); break;
        case Step::close: unit.close(); break;
        case Step::manyRecords:
          for (int i = 0; i < 5000; ++i) unit.writeRecord("2017,03,15,12,00,  1.234");
          break;
      }
      ADD_FAILURE() << "no fault at step " << static_cast<int>(step);
    } catch (const OutputFault& fault) {
      EXPECT_EQ(fault.what(), message);
      EXPECT_FALSE(fault.quiet());
    }
    EXPECT_FALSE(unit.connected());
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
}

// A stream that refuses every character, leaving the given reason in errno.
struct RefusingBuffer : std::streambuf {
  int reason;
  explicit RefusingBuffer(int error) : reason(error) {}
  int_type overflow(int_type) override {
    errno = reason;
    return traits_type::eof();
  }
};

TEST(TextUnit, FailedConsoleWrites) {
  struct Case {
    int reason;
    bool quiet;
    const char* message;
  };
  for (const Case& c : {Case{ENOSPC, false, "Output error on unit 6 (standard output): No space left on device"},
                        Case{0, false, "Output error on unit 6 (standard output): Input/output error"},
                        Case{EPIPE, true, ""}}) {
    RefusingBuffer buffer(c.reason);
    std::ostream stream(&buffer);
    UnitTable units(stream);
    try {
      units.console().writeRecord(" status");
      ADD_FAILURE() << c.message;
    } catch (const OutputFault& fault) {
      EXPECT_EQ(fault.what(), std::string(c.message));
      EXPECT_EQ(fault.quiet(), c.quiet) << c.message;
    }
  }
}

// After a fault, a job output being written is removed even when part of it
// has reached the disk, the run report is cut back to its last flush, an
// input and a file connected but never written keep their content, and a
// file closed before stays as it is.
TEST(UnitTable, DiscardLeavesNothingThatLooksComplete) {
  ScratchDir dir;
  std::ostringstream console;
  UnitTable units(console);
  units.open(10, dir.name("done.dat"));
  units[10].writeRecord("complete");
  units.close(10);
  units.open(10, dir.name("ion.dat"));
  for (int i = 0; i < 5000; ++i) units[10].writeRecord("2017,03,15,12,00,  1.234");
  ASSERT_GT(dir.read("ion.dat").size(), 0u);
  units.open(15, dir.name("VPRF.OUT"), OnOutputFault::keepFlushed);
  units[15].writeRecord("       1       1       0       1");
  units[15].flush();
  units[15].writeRecord("       2       1       0       1");
  units.open(12, dir.write("input.dat", "2017 3 15\n"));
  units.open(13, dir.write("old.dat", "old\n"));
  units.discardAll();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ion.dat"));
  EXPECT_EQ(dir.read("VPRF.OUT"), "       1       1       0       1\n");
  EXPECT_EQ(dir.read("input.dat"), "2017 3 15\n");
  EXPECT_EQ(dir.read("old.dat"), "old\n");
  EXPECT_EQ(dir.read("done.dat"), "complete\n");
  EXPECT_FALSE(units[10].connected());
}

}  // namespace
}  // namespace vprf
