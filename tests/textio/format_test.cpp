// The format notation: the characters of each descriptor, scanning with
// groups and reversion, the diagnostics of malformed formats and items, and
// formats built to exhaust time or memory.
#include "textio/format.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>

#include "textio/fatal_error.hpp"

namespace vprf {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::string> layout(std::string_view format, std::vector<FormatItem> items) {
  std::vector<std::string> records;
  Format::parse(format).layout(items, records);
  return records;
}

struct FieldCase {
  const char* format;
  FormatItem item;
  const char* expected;
};

TEST(FormatField, Descriptors) {
  const FieldCase cases[] = {
      // Ew.d, scale factor 0
      {"(E13.5)", 123.456, "  0.12346E+03"},
      {"(E13.5)", 0.0, "  0.00000E+00"},
      {"(E13.5)", -2.5e7, " -0.25000E+08"},
      {"(E13.5)", -1.5e-120, " -0.15000-119"},
      {"(E12.5)", 1e-5, " 0.10000E-04"},
      {"(E10.3)", 1e300, " 0.100+301"},
      {"(E10.3)", -0.0, "-0.000E+00"},
      {"(E8.1)", 0.96, " 0.1E+01"},
      {"(E7.1)", 0.96, "0.1E+01"},
      {"(E6.1)", 0.96, ".1E+01"},
      {"(E6.1)", -0.96, "******"},
      {"(E12.3)", 0.00012345, "   0.123E-03"},
      {"(E12.2)", 0.125, "    0.12E+00"},
      {"(E12.2)", 0.375, "    0.38E+00"},
      // Ew.d with scale factors
      {"(1P E12.5)", 123.456, " 1.23456E+02"},
      {"(1P E12.5)", -9.9999996e-5, "-1.00000E-04"},
      {"(1P,E12.4)", 0.0, "  0.0000E+00"},
      {"(1PE10.2)", 1e-310, "  1.00-310"},
      {"(1P,E9.0)", 2.5e10, "   2.E+10"},
      {"(3P,E12.3)", 1234.5, "   123.4E+01"},
      {"(-1P,E12.4)", 1234.5, "  0.0123E+05"},
      {"(-4P,E12.4)", 1234.5, "************"},
      {"(6P,E12.4)", 1234.5, "************"},
      // Fw.d
      {"(F6.3)", 0.5, " 0.500"},
      {"(F6.3)", -0.5, "-0.500"},
      {"(F6.3)", -0.0001, "-0.000"},
      {"(F6.3)", -0.0, "-0.000"},
      {"(F5.3)", -0.5, "-.500"},
      {"(F8.2)", 1234.567, " 1234.57"},
      {"(F5.1)", 12345.6, "*****"},
      {"(F5.1)", 0.25, "  0.2"},
      {"(F5.1)", 0.75, "  0.8"},
      {"(F5.1)", 0.96, "  1.0"},
      {"(F6.0)", 2.5, "    2."},
      {"(F6.0)", 3.5, "    4."},
      {"(F3.0)", 0.2, " 0."},
      {"(F2.0)", 0.2, "0."},
      {"(F1.0)", 0.2, "*"},
      {"(F4.5)", 0.5, "****"},
      {"(F10.3)", 1e22, "**********"},
      {"(F27.3)", 1e22, "10000000000000000000000.000"},
      {"(F12.10)", 4.9e-324, "0.0000000000"},
      // Fw.d with scale factors: the value times 10^k, exactly
      {"(1P,F6.2)", 0.125, "  1.25"},
      {"(1P,F6.1)", 0.125, "   1.2"},
      {"(2P,F8.2)", -0.0001, "   -0.01"},
      {"(-2P,F10.3)", 1234.5, "    12.345"},
      {"(-3P,F8.5)", 12.0, " 0.01200"},
      {"(-5P,F8.2)", 123456.0, "    1.23"},
      {"(-8P,F8.2)", 123456.0, "    0.00"},
      {"(-7P,F6.1)", 960000.0, "   0.1"},
      {"(-7P,F6.1)", 500000.0, "   0.0"},
      {"(-7P,F6.1)", 500001.0, "   0.1"},
      {"(-6P,F6.0)", 999999.9, "    1."},
      {"(-7P,F6.1)", 0.0, "   0.0"},
      // Values that are not numbers
      {"(F8.2)", kInf, "Infinity"},
      {"(F7.2)", kInf, "    Inf"},
      {"(F3.2)", kInf, "Inf"},
      {"(F2.1)", kInf, "**"},
      {"(E9.2)", -kInf, "-Infinity"},
      {"(F8.2)", -kInf, "    -Inf"},
      {"(F4.2)", -kInf, "-Inf"},
      {"(F3.1)", -kInf, "***"},
      {"(F8.2)", std::nan(""), "     NaN"},
      {"(1P,E10.3)", std::nan(""), "       NaN"},
      {"(E2.1)", std::nan(""), "**"},
      // Iw, Iw.m
      {"(I2.2)", 5, "05"},
      {"(I2.2)", 123, "**"},
      {"(I2.2)", -5, "**"},
      {"(I3.2)", -5, "-05"},
      {"(I5)", -42, "  -42"},
      {"(I3.0)", 0, "   "},
      {"(I4.0)", 7, "   7"},
      {"(I1)", 0, "0"},
      {"(I11)", std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {"(I10)", std::numeric_limits<std::int32_t>::min(), "**********"},
      {"(I3.5)", 1, "***"},
      // A, Aw
      {"(A)", std::string_view("ab c "), "ab c "},
      {"(A6)", std::string_view("abc"), "   abc"},
      {"(A2)", std::string_view("abc"), "ab"},
      {"(a)", std::string_view(""), ""},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(layout(c.format, {c.item}), std::vector<std::string>{c.expected})
        << c.format << " of " << testing::PrintToString(c.item);
  }
}

struct LayoutCase {
  const char* format;
  std::vector<FormatItem> items;
  std::vector<std::string> records;
};

std::string repeated(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(FormatLayout, ScanningGroupsAndReversion) {
  const std::string fieldsF = repeated("     1.000", 15);
  const LayoutCase cases[] = {
      {"(1x,15F10.3)",
       std::vector<FormatItem>(20, 1.0),
       {" " + fieldsF, " " + repeated("     1.000", 5)}},
      {"(13(1P E12.4))",
       std::vector<FormatItem>(20, -2.0),
       {repeated(" -2.0000E+00", 13), repeated(" -2.0000E+00", 7)}},
      {"(1x,25F8.2)", std::vector<FormatItem>(25, 0.5), {" " + repeated("    0.50", 25)}},
      // scale factor kept across reversion; the group is rescanned without 2P
      {"(E10.3,2P,(F8.2))", {1.0, 1.5, 2.5}, {" 0.100E+01  150.00", "  250.00"}},
      {"(I2,(I3),(I4))", {1, 2, 3, 4, 5}, {" 1  2   3", "   4", "   5"}},
      {"(I1,2(I2,3(I3)))", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {"1 2  3  4  5 6  7  8  9"}},
      {"(I1,2(I2,3(I3)))",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       {"1 2  3  4  5 6  7  8  9", "10 11"}},
      {"  (I2) and (text after the format", {5}, {" 5"}},
      {"(1P2E10.2,-1P,F6.2)", {1.5, -2.5, 1.5}, {"  1.50E+00 -2.50E+00  0.15"}},
      // descriptors after the last item, up to the next data descriptor
      {"(I5,2(1H,,1P E12.5))", {7, 1.5}, {"    7, 1.50000E+00,"}},
      {"(I5,2(1H,,1P E12.5))", {7, 1.5, 2.5}, {"    7, 1.50000E+00, 2.50000E+00"}},
      {"(I2,1H,)", {1}, {" 1,"}},
      {"(I2,:,1H,)", {1}, {" 1"}},
      {"(1H*,I5)", {}, {"*"}},
      {"(I5)", {}, {""}},
      {"()", {}, {""}},
      // X blanks only when something follows on the record
      {"(1X,  5I8  )", {1, 22, 333, 4444}, {"        1      22     333    4444"}},
      {"(1X,I2,3X)", {5}, {"  5"}},
      {"(1X,I2,3X,1H|)", {5}, {"  5   |"}},
      {"(2X,I1,x,I1)", {1, 2}, {"  1 2"}},
      {"(1X,I5)", {}, {""}},
      {"(1x,A)", {std::string_view("a  ")}, {" a  "}},
      // Hollerith text as it stands
      {"(3HA b,I2, 3H(x),I2)", {1, 2}, {"A b 1(x) 2"}},
      {"(1H,,1H ,1H')", {}, {", '"}},
      // slash and colon
      {"(I2/I2)", {1, 2}, {" 1", " 2"}},
      {"(I2,2/)", {1}, {" 1", "", ""}},
      {"(I2/,1X,I2)", {1, 2}, {" 1", "  2"}},
      {"(2(I2:1H;))", {1, 2}, {" 1; 2"}},
      // repeat counts cost nothing while items run out
      {"(999999999(I2))", {1, 2, 3}, {" 1 2 3"}},
      {"(999999999(I2,1H,))", {1, 2}, {" 1, 2,"}},
      {"(I1,999999999(:,1H*))", {1}, {"1"}},
      {"(I1,999999999(/,I1))", {1, 2}, {"1", "2", ""}},
      {"(999999999(999999999(1P)),E9.2)", {1.0}, {" 1.00E+00"}},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(layout(c.format, c.items), c.records) << c.format;
  }
}

TEST(FormatLayout, SystemRecordLayouts) {
  const char* format = "(i4,5(1H,,I2.2),1H,,I3,16(1H,,E13.5))";
  std::vector<FormatItem> items = {2017, 3, 15, 12, 0, 7, 123};
  for (int i = 0; i < 16; ++i) items.emplace_back(1.0e5 * (i + 1));
  auto records = layout(format, items);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size(), 247u);
  EXPECT_EQ(records[0].substr(0, 37), "2017,03,15,12,00,07,123,  0.10000E+06");
  EXPECT_EQ(records[0].substr(233), ",  0.16000E+07");
  items.pop_back();
  records = layout(format, items);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size(), 234u);
  EXPECT_EQ(records[0].back(), ',');

  const std::string name = std::string("VPRF.CF4") + std::string(120, ' ') + " NOT EXISTS ";
  records = layout("(1x,A)", {std::string_view(name)});
  EXPECT_EQ(records, std::vector<std::string>{" " + name});
  EXPECT_EQ(records[0].size(), 141u);
}

TEST(FormatLayout, ParsedOnceUsedManyTimes) {
  const Format format = Format::parse("(F6.2,1P,E10.2)");
  std::vector<std::string> records;
  for (int i = 0; i < 3; ++i) {
    const FormatItem items[] = {1.5, 1.5, 2.5};
    format.layout(items, records);
  }
  // every write starts with scale factor 0
  const std::vector<std::string> one = {"  1.50  1.50E+00", " 25.00"};
  EXPECT_EQ(records, (std::vector<std::string>{one[0], one[1], one[0], one[1], one[0], one[1]}));
}

std::string diagnostic(const std::string& message, std::string_view format, std::size_t caret) {
  std::string shown(format.substr(0, 80));
  shown.erase(shown.find_last_not_of(' ') + 1);
  return message + "\n" + shown + "\n" + std::string(caret, ' ') + "^";
}

struct ErrorCase {
  std::string format;
  std::vector<FormatItem> items;
  std::string message;
  std::size_t caret;
};

TEST(FormatErrors, MessageFormatAndCaret) {
  const std::string slot = "x(1x,15F10.3)" + std::string(115, ' ');
  const std::string longFormat = "(" + repeated("1X,", 30) + "Q5)";
  const ErrorCase cases[] = {
      {"I5)", {}, "Missing initial left parenthesis in format", 0},
      {"  I5)", {}, "Missing initial left parenthesis in format", 2},
      {slot, {}, "Missing initial left parenthesis in format", 0},
      {"", {}, "Missing initial left parenthesis in format", 0},
      {"(I5", {}, "Unexpected end of format string", 3},
      {"(I5,    ", {}, "Unexpected end of format string", 4},
      {"(2(I5)", {}, "Unexpected end of format string", 6},
      {"(5HA)", {}, "Hollerith constant extends past the end of the format", 2},
      {"(99999999999H)", {}, "Hollerith constant extends past the end of the format", 12},
      {"(I5,Q3)", {}, "Unexpected element 'Q' in format", 4},
      {"(I5 I3)", {}, "Unexpected element 'I' in format", 4},
      {"(,I5)", {}, "Unexpected element ',' in format", 1},
      {"(I5,,I3)", {}, "Unexpected element ',' in format", 4},
      {"(-1X)", {}, "Unexpected element '-' in format", 1},
      {"(H)", {}, "Unexpected element 'H' in format", 1},
      {"(2:)", {}, "Unexpected element ':' in format", 2},
      {longFormat, {}, "Unexpected element 'Q' in format", 80},
      {"(I)", {}, "Nonnegative width required in format", 2},
      {"(I-5)", {}, "Nonnegative width required in format", 2},
      {"(F.2)", {}, "Nonnegative width required in format", 2},
      {"(F10.)", {}, "Nonnegative width required in format", 5},
      {"(I5.)", {}, "Nonnegative width required in format", 4},
      {"(I0)", {}, "Zero width in format descriptor", 2},
      {"(F0.2)", {}, "Zero width in format descriptor", 2},
      {"(A0)", {}, "Zero width in format descriptor", 2},
      {"(E0.2)", {}, "Positive width required in format", 2},
      {"(E)", {}, "Positive width required in format", 2},
      {"(0X)", {}, "Positive width required in format", 1},
      {"(0H)", {}, "Positive width required in format", 1},
      {"(F10)", {}, "Period required in format", 4},
      {"(E12,I2)", {}, "Period required in format", 4},
      {"(1PI5)", {}, "Comma required after P descriptor", 3},
      {"(1P2X)", {}, "Comma required after P descriptor", 3},
      {"(1P:E9.2)", {}, "Comma required after P descriptor", 3},
      {"(P,E12.5)", {}, "P descriptor requires leading scale factor", 1},
      {"(0(I5))", {}, "Zero repeat count in format", 1},
      {"(0I5)", {}, "Zero repeat count in format", 1},
      {"(I1000001)", {}, "Number too large in format", 2},
      {"(F9.1000001)", {}, "Number too large in format", 4},
      {"(2147483648(I5))", {}, "Number too large in format", 1},
      {"(I5)", {1.5}, "Expected INTEGER for item 1 in formatted transfer, got REAL", 1},
      {"(I5,F8.2)", {1, 2}, "Expected REAL for item 2 in formatted transfer, got INTEGER", 4},
      {"(2E12.5)",
       {1.0, std::string_view("x")},
       "Expected REAL for item 2 in formatted transfer, got CHARACTER",
       2},
      {"(A)", {5}, "Expected CHARACTER for item 1 in formatted transfer, got INTEGER", 1},
      {"(1X)", {1}, "Exhausted data descriptors in format", 3},
      {"()", {1}, "Exhausted data descriptors in format", 1},
      {"(I5,2(1X))", {1, 2}, "Insufficient data descriptors in format after reversion", 4},
      {"(999999999(1H*))", {}, "Formatted output too long", 1},
      {"(99999(999X),I1)", {1}, "Formatted output too long", 1},
      {"(16(999999X),9(999999X),I1)", {1}, "Formatted output too long", 13},
      {"(99999(99999(99999(1H*))),I1)", {1}, "Formatted output too long", 1},
      {"(2(I1,16(999999X),1H*))", {1, 2}, "Formatted output too long", 6},
      {"(1000001X)", {}, "Number too large in format", 1},
      {"(999999999(/))", {}, "Formatted output too long", 1},
      {"(I1,999999999(1H,))", {1}, "Formatted output too long", 4},
  };
  for (const ErrorCase& c : cases) {
    try {
      layout(c.format, c.items);
      ADD_FAILURE() << "no fault for " << c.format;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.what(), diagnostic(c.message, c.format, c.caret)) << c.format;
    }
  }
}

TEST(FormatErrors, LargeAndDeepFormatsStayCheap) {
  const auto start = std::chrono::steady_clock::now();
  const int depth = 100000;
  const std::string deep = std::string(depth, '(') + "I2" + std::string(depth, ')');
  EXPECT_EQ(layout(deep, {5, 6}), (std::vector<std::string>{" 5", " 6"}));
  EXPECT_EQ(layout("(I1000000)", {5})[0].size(), 1000000u);
  EXPECT_EQ(layout("(F1000000.999998)", {1.0})[0].substr(999990), "0000000000");
  EXPECT_EQ(layout("(-999999P,F8.1)", {1e300}), std::vector<std::string>{"     0.0"});
  EXPECT_EQ(layout("(999999P,F8.1)", {1.0}), std::vector<std::string>{"********"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(WriteFormatted, RecordsGoToTheUnit) {
  std::ostringstream console;
  UnitTable units(console);
  writeFormatted(units.console(), "(1X,  5I8  )", {1, 2, 0, 3});
  const Format grid = Format::parse("(1x,5I5)");
  writeFormatted(units.console(), grid, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(console.str(),
            "        1       2       0       3\n"
            "     1    2    3    4    5\n"
            "     6\n");
  EXPECT_THROW(writeFormatted(units.console(), "gridRowFormat", {1}), FatalError);
}

TEST(ListLine, IntegersInElevenColumnsTextsAsTheyStand) {
  using Items = std::vector<ListItem>;
  const std::pair<Items, std::string> cases[] = {
      {{0, 1095, std::string_view("VPRF.SFK")}, "           0        1095 VPRF.SFK"},
      {{std::string_view(" Error in CFN ")}, "  Error in CFN "},
      {{std::string_view("a"), std::string_view("b"), 5, std::string_view("c")},
       " ab           5 c"},
      {{std::numeric_limits<std::int32_t>::min(), -1}, " -2147483648          -1"},
      {{}, " "},
  };
  for (const auto& [items, line] : cases) EXPECT_EQ(listLine(items), line);
  std::ostringstream console;
  UnitTable units(console);
  writeList(units.console(), {1000, std::string_view("VPRF.CF4")});
  EXPECT_EQ(console.str(), "        1000 VPRF.CF4\n");
}

}  // namespace
}  // namespace vprf
