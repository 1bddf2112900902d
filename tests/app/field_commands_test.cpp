// The command lines of vprf-stec and vprf-cube: every fault of an option's
// value or of a missing option, with the command's exact diagnostic, and
// the heights of --heights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vprf/errors.hpp>

#include "app/cube_command.hpp"
#include "app/stec_command.hpp"

namespace vprf::testing {
namespace {

// One command line and the text its parser must report, without the command's name before it or
// the help hint after it.
struct Fault {
  std::vector<std::string> arguments;
  std::string what;
};

// The parse callable must throw InputError for every case. If a case parses without an error, it
// is recorded as a failure and the loop goes on with the next case. Any other exception type
// leaves the loop and fails the whole test.
template <class Parse>
void expectFaults(const char* command, const Parse& parse, const std::vector<Fault>& faults) {
  for (const Fault& c : faults) {
    try {
      (void)parse(c.arguments);
      // Reached only when the parse returned normally.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const InputError& error) {
      // The full message is "COMMAND: WHAT (COMMAND --help lists the options)", so both the prefix
      // and the hint are checked byte for byte.
      EXPECT_EQ(error.what(), std::string(command) + ": " + c.what + " (" + command + " --help lists the options)");
    }
  }
}

TEST(StecCommand, Faults) {
  // These two options satisfy the --grid and --sp3 checks, so the later cases reach the --receiver
  // and time checks.
  const std::vector<std::string> g{"--grid", "g", "--sp3", "o"};
  // Puts the arguments of g in front of the extra ones. For example, with({"--receiver", "50"})
  // gives --grid g --sp3 o --receiver 50.
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), g.begin(), g.end());
    return more;
  };
  // The missing options are reported in a fixed order: --grid, then --sp3, then --receiver.
  // "--receiver 50 10" gives "needs a value" because it takes three values. A bad value such as
  // "--every 0" is reported even when --grid is absent. "-h" does not stop the value checks.
  expectFaults("vprf-stec", parseStecCommand,
               {
                   {{}, "at least one --grid STACK is required"},
                   {{"--grid"}, "--grid needs a value"},
                   {{"--grid", "g"}, "at least one --sp3 FILE is required"},
                   {g, "at least one --receiver LAT LON HEIGHT_KM is required"},
                   {with({"--receiver", "91", "0", "0"}), "--receiver: latitude outside -90..90"},
                   {with({"--receiver", "50", "x", "0"}), "--receiver: 'x' is not a number"},
                   {with({"--receiver", "50", "10"}), "--receiver needs a value"},
                   {with({"--receiver", "50", "10", "0", "--from", "2017-03-16T12:00", "--to", "2017-03-16T06:00"}),
                    "--from is after --to"},
                   {{"--every", "0"}, "--every needs at least 1 minute"},
                   {{"--every", "1.5"}, "--every: '1.5' is not a whole number"},
                   {{"--min-elevation", "91"}, "--min-elevation lies in 0..90 degrees"},
                   {{"--top", "85"}, "--top lies in 85..20000 km"},
                   {{"--top", "20001"}, "--top lies in 85..20000 km"},
                   {{"--bottomside-ratio", "0"}, "--bottomside-ratio must be positive"},
                   {{"--orbit-offset", "3661"}, "--orbit-offset lies within -3660..3660 days"},
                   {{"--from", "2017-03-16", "12:00"}, "--from: '2017-03-16' is not a UTC time YYYY-MM-DDTHH:MM"},
                   {{"-h", "--every", "0"}, "--every needs at least 1 minute"},
                   {{"stray"}, "unexpected argument 'stray'"},
               });
}

// The same pattern for vprf-cube. --maps refuses --heights and --nodes. ",100" yields an empty
// first token, which is quoted as ''. "--version" does not stop an unknown option from being
// reported.
TEST(CubeCommand, Faults) {
  expectFaults("vprf-cube", parseCubeCommand,
               {
                   {{}, "at least one --grid STACK is required"},
                   {{"--grid", "g"}, "--heights is required"},
                   {{"--grid", "g", "--heights", "100"}, "--out FILE.nc is required"},
                   {{"--grid", "g", "--maps", "--heights", "100", "--out", "c"},
                    "--maps writes the stacks' maps on their nodes: leave out --heights and --nodes"},
                   {{"--grid", "g", "--maps", "--nodes", "2", "2", "--out", "c"},
                    "--maps writes the stacks' maps on their nodes: leave out --heights and --nodes"},
                   {{"--heights", "100:200"}, "--heights START:STOP:STEP needs three numbers"},
                   {{"--heights", "200:100:10"}, "--heights needs STOP >= START and STEP > 0"},
                   {{"--heights", "100:200:0"}, "--heights needs STOP >= START and STEP > 0"},
                   {{"--heights", "100:1e9:1"}, "--heights gives more than a million heights"},
                   {{"--heights", "100,x"}, "--heights: 'x' is not a number"},
                   {{"--heights", ",100"}, "--heights: '' is not a number"},
                   {{"--heights", "100,100"}, "--heights must increase"},
                   {{"--heights", "50:100:10"}, "--heights: 50 km lies outside 85..20000 km"},
                   {{"--nodes", "1", "5"}, "--nodes takes 2 to 100001 nodes per axis"},
                   {{"--nodes", "2"}, "--nodes needs a value"},
                   {{"--bottomside-ratio", "-1"}, "--bottomside-ratio must be positive"},
                   {{"--version", "--bogus"}, "unknown option '--bogus'"},
               });
}

// The numbers of a --heights list may stand between blanks, unlike any other
// number of the command lines; a range includes STOP where a step lands on it.
TEST(CubeCommand, Heights) {
  // Supplies every required option, so the only thing that varies is the --heights text. The
  // lambda returns the parsed list.
  const auto heights = [](const std::string& text) {
    return parseCubeCommand({"--grid", "g", "--heights", text, "--out", "c.nc"}).options.heights;
  };
  // Blanks around the list items are dropped before each number is read.
  EXPECT_EQ(heights(" 100 , 200"), (std::vector<double>{100.0, 200.0}));
  // 100 + 3×10 lands exactly on STOP 130, so 130 is included and the range has four heights.
  EXPECT_EQ(heights("100:130:10"), (std::vector<double>{100.0, 110.0, 120.0, 130.0}));
  // The next step, 130, would pass STOP 125, so the range ends at 120.
  EXPECT_EQ(heights("100:125:10"), (std::vector<double>{100.0, 110.0, 120.0}));
}

}  // namespace
}  // namespace vprf::testing
