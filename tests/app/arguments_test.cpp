// The argument reader every command reads its command line with: values,
// numbers, whole numbers and UTC minutes, and the diagnostics of each fault.
#include "app/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vprf::testing {
namespace {

struct Read {
  double number = 0.0;
  int integer = 0;
  double instant = 0.0;
  std::vector<std::string> list;
};

// A command with one option of each kind; a list option takes every
// following argument that is no option name.
CommandLine<Read> readTest(const std::vector<std::string>& arguments) {
  CommandLine<Read> line;
  Arguments reader("vprf-test", arguments);
  reader.readOptions(line, [&](const std::string& a) {
    if (a == "--number") line.options.number = reader.number(a);
    else if (a == "--positive") line.options.number = reader.positive(a);
    else if (a == "--integer") line.options.integer = reader.integer(a);
    else if (a == "--instant") line.options.instant = reader.instant(a);
    else if (a == "--list") {
      line.options.list.push_back(reader.value(a));
      while (reader.valueFollows()) line.options.list.push_back(reader.next());
    } else return false;
    return true;
  });
  return line;
}

TEST(Arguments, FaultsNameTheOptionAndTheText) {
  const struct {
    std::vector<std::string> arguments;
    std::string what;
  } cases[] = {
      {{"--number"}, "--number needs a value"},
      {{"--number", "1,5"}, "--number: '1,5' is not a number"},
      {{"--number", " 1"}, "--number: ' 1' is not a number"},
      {{"--number", "inf"}, "--number: 'inf' is not a number"},
      {{"--positive", "0"}, "--positive must be positive"},
      {{"--positive", "-0.5"}, "--positive must be positive"},
      {{"--integer", "1e3"}, "--integer: '1e3' is not a whole number"},
      {{"--integer", "2147483648"}, "--integer: '2147483648' is not a whole number"},
      {{"--instant", "2017-03-15T24:00"}, "--instant: '2017-03-15T24:00' is not a UTC time YYYY-MM-DDTHH:MM"},
      {{"--instant", "2017-03-15T06:00:00"},
       "--instant: '2017-03-15T06:00:00' is not a UTC time YYYY-MM-DDTHH:MM"},
      {{"--list"}, "--list needs a value"},
      {{"-x"}, "unknown option '-x'"},
      {{"--help", "--bogus"}, "unknown option '--bogus'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"--number", "1", "stray"}, "unexpected argument 'stray'"},
  };
  for (const auto& c : cases) {
    try {
      (void)readTest(c.arguments);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), "vprf-test: " + c.what + " (vprf-test --help lists the options)");
    }
  }
  // Without the hint the command prints its usage after the diagnostic.
  EXPECT_STREQ(Arguments("vprf", {}, false).fault("unexpected argument '.'").what(),
               "vprf: unexpected argument '.'");
}

TEST(Arguments, ReadsValuesListsHelpAndVersion) {
  const CommandLine<Read> line = readTest({"--number", "1.5D3", "--integer", "-7", "--list", "a", "-", "b", "-h",
                                           "--instant", "2000-01-01T00:01", "--version"});
  EXPECT_TRUE(line.help);
  EXPECT_TRUE(line.version);
  EXPECT_EQ(line.options.number, 1500.0);
  EXPECT_EQ(line.options.integer, -7);
  EXPECT_EQ(line.options.instant, 60.0);
  EXPECT_EQ(line.options.list, (std::vector<std::string>{"a", "-", "b"}));
  // An option's value may look like an option name: it is taken as it is.
  EXPECT_EQ(readTest({"--list", "--number"}).options.list, std::vector<std::string>{"--number"});
}

}  // namespace
}  // namespace vprf::testing
