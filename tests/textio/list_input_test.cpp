// List-directed requests and line requests: separators, nulls, repeat
// factors, the slash, value forms, where the next request starts, and the
// outcomes with the handling switches on and off.
#include "textio/list_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

constexpr double kUnset = -77.0;  // value of every target before a request
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads one request with targets of the given kinds ('i' integer, 'r' real)
// and gives their values afterwards, integers widened to double.
struct Request {
  ReadOutcome outcome;
  std::vector<double> values;
};

Request request(TextUnit& unit, const std::string& kinds) {
  std::vector<std::int32_t> integers(kinds.size(), static_cast<std::int32_t>(kUnset));
  std::vector<double> reals(kinds.size(), kUnset);
  std::vector<ListTarget> targets;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 'i') targets.emplace_back(&integers[i]);
    else targets.emplace_back(&reals[i]);
  }
  Request result;
  result.outcome = readList(unit, targets, true, true);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    result.values.push_back(kinds[i] == 'i' ? integers[i] : reals[i]);
  }
  return result;
}

bool sameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         (a == b && std::signbit(a) == std::signbit(b));
}

struct Case {
  const char* content;
  const char* kinds;
  std::vector<double> values;
  ReadStatus status = ReadStatus::Ok;
  const char* message = "";
  const char* next = nullptr;  // the line the next request starts on; nullptr: end of file
};

void check(const std::vector<Case>& cases) {
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.content)) + " as " + c.kinds);
    TextUnit unit(12);
    unit.open(dir.write("input.dat", c.content));
    const Request got = request(unit, c.kinds);
    EXPECT_EQ(got.outcome.status, c.status);
    EXPECT_EQ(got.outcome.message, c.message);
    ASSERT_EQ(got.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_PRED2(sameValue, got.values[i], c.values[i]) << "target " << i + 1;
      // A target that kept its value was not assigned, and only such a target.
      const bool assigned = (got.outcome.assigned >> i) & 1U;
      EXPECT_EQ(assigned, !sameValue(c.values[i], kUnset)) << "assigned bit of target " << i + 1;
    }
    EXPECT_EQ(got.outcome.assigned >> c.values.size(), 0U);
    std::string field;
    const ReadOutcome next = readLine(unit, field, true, true);
    if (c.next == nullptr) {
      EXPECT_EQ(next.status, ReadStatus::EndOfFile) << trimRight(field);
    } else {
      EXPECT_EQ(trimRight(field), c.next);
    }
  }
}

TEST(ReadList, WhereARequestStartsAndEnds) {
  check({
      {"1 2 3\nnext", "ii", {1, 2}, ReadStatus::Ok, "", "next"},
      {"1 2\n3\n4 5 note\nnext", "rrrr", {1, 2, 3, 4}, ReadStatus::Ok, "", "next"},
      {"1\n\n   \n\t\n2\nnext", "ii", {1, 2}, ReadStatus::Ok, "", "next"},
      {"1 2", "ii", {1, 2}},
      {"1 2\r\n3\r\nnext\r\n", "iii", {1, 2, 3}, ReadStatus::Ok, "", "next"},
      {"title, 1 2 / x\nnext", "", {}, ReadStatus::Ok, "", "next"},
      {"\nnext", "", {}, ReadStatus::Ok, "", "next"},
      {"", "", {}, ReadStatus::EndOfFile},
      {"", "ii", {kUnset, kUnset}, ReadStatus::EndOfFile},
      {"1\n\n", "ii", {1, kUnset}, ReadStatus::EndOfFile},
      {"   \n", "i", {kUnset}, ReadStatus::EndOfFile},
  });
}

TEST(ReadList, SeparatorsNullsRepeatsAndSlash) {
  check({
      {"1,2 , 3", "iii", {1, 2, 3}},
      {"1;2 ; 3\t4", "iiii", {1, 2, 3, 4}},
      {", 5", "ii", {kUnset, 5}},
      {"\n  ,5", "ii", {kUnset, 5}},
      {"1,,3", "iii", {1, kUnset, 3}},
      {"1, ;3", "iii", {1, kUnset, 3}},
      {"1,\n,3", "iii", {1, kUnset, 3}},
      {"1,\n2", "ii", {1, 2}},
      {"1\n,2", "ii", {1, 2}},
      {"3*7", "iii", {7, 7, 7}},
      {"2*", "ii", {kUnset, kUnset}},
      {"2* 5", "iii", {kUnset, kUnset, 5}},
      {"2*,5", "iii", {kUnset, kUnset, 5}},
      {"2*1.5 3", "rrr", {1.5, 1.5, 3}},
      {"2*4 9", "ri", {4, 4}},
      {"5*2 9\nnext", "ii", {2, 2}, ReadStatus::Ok, "", "next"},
      {"200000000*1", "ii", {1, 1}},
      {"1 / 9\nnext", "iii", {1, kUnset, kUnset}, ReadStatus::Ok, "", "next"},
      {"1/9", "ii", {1, kUnset}},
      {"1,/", "ii", {1, kUnset}},
      {"2*/", "iii", {kUnset, kUnset, kUnset}},
      {"/\n5", "i", {kUnset}, ReadStatus::Ok, "", "5"},
  });
}

TEST(ReadList, ValueForms) {
  check({
      {"1.5e3 1.5D3 1.5+3 .5 5.", "rrrrr", {1500, 1500, 1500, 0.5, 5}},
      {"1.5q3 1.5E-3 -2.5d+2 +7 1.5-1", "rrrrr", {1500, 0.0015, -250, 7, 0.15}},
      {"-0 0.0e99999999999 -0.000", "rrr", {-0.0, 0.0, -0.0}},
      {"inf -Infinity NaN nAn INFINITY", "rrrrr", {kInf, -kInf, kNaN, kNaN, kInf}},
      {"1e400 -1e400 1e-400 1e99999999999999", "rrrr", {kInf, -kInf, 0.0, kInf}},
      {"4.9e-324 0.1 9007199254740993", "rrr", {4.9e-324, 0.1, 9007199254740992.0}},
      {"0.000000000000000000000000000000000000000000000001e50", "r", {100}},
      {"2147483647 -2147483647 +12 007", "iiii", {2147483647, -2147483647, 12, 7}},
  });
}

TEST(ReadList, MalformedValuesSkipTheRestOfTheLine) {
  const ReadStatus error = ReadStatus::Error;
  check({
      {"12.5 7\nnext", "ii", {kUnset, kUnset}, error,
       "Bad integer for item 1 in list input", "next"},
      {"1 x 3\nnext", "iii", {1, kUnset, kUnset}, error,
       "Bad integer for item 2 in list input", "next"},
      {"1\n2 1e3\nnext", "iii", {1, 2, kUnset}, error,
       "Bad integer for item 3 in list input", "next"},
      {"+", "i", {kUnset}, error, "Bad integer for item 1 in list input"},
      {"- 5", "i", {kUnset}, error, "Bad integer for item 1 in list input"},
      {"Inf", "i", {kUnset}, error, "Bad integer for item 1 in list input"},
      {"5\r7\n", "i", {kUnset}, error, "Bad integer for item 1 in list input"},
      {"1 2*1.5", "iii", {1, kUnset, kUnset}, error, "Bad integer for item 2 in list input"},
      {"1.5abc", "r", {kUnset}, error, "Bad real number in item 1 of list input"},
      {"1 e5", "rr", {1, kUnset}, error, "Bad real number in item 2 of list input"},
      {"1e", "r", {kUnset}, error, "Bad real number in item 1 of list input"},
      {"1.5e+", "r", {kUnset}, error, "Bad real number in item 1 of list input"},
      {"1.2.3", "r", {kUnset}, error, "Bad real number in item 1 of list input"},
      {".", "r", {kUnset}, error, "Bad real number in item 1 of list input"},
      {"Infinite", "r", {kUnset}, error, "Bad real number in item 1 of list input"},
      {"1 2147483648", "ii", {1, kUnset}, error, "Integer overflow while reading item 2"},
      {"-2147483648", "i", {kUnset}, error, "Integer overflow while reading item 1"},
      {"99999999999999999999", "i", {kUnset}, error, "Integer overflow while reading item 1"},
      {"x*3", "i", {kUnset}, error, "Bad repeat count in item 1 of list input"},
      {"1 1.5*3", "rr", {1, kUnset}, error, "Bad repeat count in item 2 of list input"},
      {"*3", "i", {kUnset}, error, "Bad repeat count in item 1 of list input"},
      {"0*3", "i", {kUnset}, error, "Zero repeat count in item 1 of list input"},
      {"200000001*1", "i", {kUnset}, error, "Repeat count overflow in item 1 of list input"},
      {"2*3*4", "ii", {kUnset, kUnset}, error, "Bad integer for item 1 in list input"},
  });
}

TEST(ReadList, UnhandledOutcomesStopTheRunNamingUnitAndFile) {
  ScratchDir dir;
  const std::string name = dir.write("VPRF.INI", "1 x\n");
  TextUnit unit(11);
  unit.open(name);
  std::int32_t a = 0;
  std::int32_t b = 0;
  try {
    readList(unit, {&a, &b}, true, false);
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Input error on unit 11, file '" + name + "': Bad integer for item 2 in list input");
  }
  EXPECT_EQ(a, 1);
  try {
    readList(unit, {&a}, false, true);
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Input error on unit 11, file '" + name + "': End of file");
  }
  std::string field;
  EXPECT_THROW(readLine(unit, field, false, true), FatalError);
  unit.rewind();
  // A switch only covers its own outcome.
  EXPECT_EQ(readList(unit, {&a, &b}, false, true).status, ReadStatus::Error);
  EXPECT_EQ(readList(unit, {}, true, false).status, ReadStatus::EndOfFile);
}

TEST(ReadLine, FixedWidthFieldTakenAsItStands) {
  ScratchDir dir;
  const std::string longLine(200, 'x');
  TextUnit unit(11);
  unit.open(dir.write("VPRF.INI", longLine + "\n\n 'a', b / c\t,d  \r\nlast"));
  std::string field = "old";
  const std::pair<std::string, std::string> expected[] = {
      {"200 characters", std::string(kTextWidth, 'x')},
      {"empty line", std::string(kTextWidth, ' ')},
      {"punctuation", " 'a', b / c\t,d" + std::string(kTextWidth - 14, ' ')},
      {"no line feed", "last" + std::string(kTextWidth - 4, ' ')},
  };
  for (const auto& [what, text] : expected) {
    EXPECT_TRUE(readLine(unit, field, true, true).ok()) << what;
    EXPECT_EQ(field, text) << what;
  }
  EXPECT_EQ(readLine(unit, field, true, false).status, ReadStatus::EndOfFile);
}

}  // namespace
}  // namespace vprf
