/*
 * Tests loadTermModel, which reads seven range rows, seven basis rows and then a list of sparse
 * terms. Each term is a running number, six axis indices and a coefficient. The seventh basis row
 * is the output row, and its n holds the declared index-sum limit. Status is the largest index sum
 * over the loaded terms minus that limit, or 1000 for a missing file. Out-of-sequence running
 * numbers are only reported on the console, and a list that stops early just ends the terms.
 * Indices or axes beyond the limits throw FatalError naming the file.
 */
#include "modeldata/term_model_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

constexpr int kUnit = 13;

// Seven range rows and seven basis rows; row 7 declares the index-sum limit.
std::string header(int limit, const std::string& outputRange = "3 12 -1 1",
                   const std::string& outputBasis = "1 -1") {
  // Basis rows read kind, mode, n, so axes 1-6 have n = 5, 5, 4, 4, 2, 1. The output basis
  // defaults to kind 1, mode -1 and takes limit as its n; words after a row's numbers are ignored.
  return "0 12 0 6.283185307179586 season\n"
         "0 24 0 6.283185307179586\n"
         "-90 90 -1 1\n"
         "-20 20 -1 1 ln NT\n"
         "-1 1 -1 1\n"
         "-1 1 -1 1\n" +
         outputRange +
         "\n"
         "3 1 5\n"
         "3 1 5\n"
         "2 2 4\n"
         "2 1 4\n"
         "1 1 2\n"
         "1 3 1\n" +
         outputBasis + " " + std::to_string(limit) + "\n";
}

struct Loaded {
  TermModel model;
  std::int32_t status = -1;
  std::string console;
};

// Runs one load against a fresh unit table and flushes it before taking the console text; a
// FatalError passes to the caller.
Loaded load(const std::string& slot) {
  std::ostringstream console;
  UnitTable units(console);
  Loaded r;
  loadTermModel(units, kUnit, slot, r.model, r.status);
  units.flushAll();
  r.console = console.str();
  return r;
}

std::string fault(const std::string& slot) {
  try {
    load(slot);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no fault";
}

using Indices = std::array<std::int32_t, 6>;

// The third record breaks after its indices and takes its coefficient 7 from the next line. Index
// sums are 6, 12 and 21, so the status is 21 - 22 = -1.
TEST(TermModelFile, HeaderAndTermsLoad) {
  ScratchDir dir;
  const std::string text = header(22) +
                           "1 1 1 1 1 1 1 0.25\n"
                           "2 2 3 1 4 1 1 -1.5e-2 note\n"
                           "3 5 5 4 4 2 1\n 7\n";
  const auto r = load(ScratchDir::slot(dir.write("VPRF.CF6", text)));
  EXPECT_EQ(r.status, 21 - 22);
  EXPECT_EQ(r.console, "");
  const auto& m = r.model;
  EXPECT_EQ(m.rows[0].b, 6.283185307179586);
  EXPECT_EQ(m.rows[3].lo, -20.0);
  EXPECT_EQ(m.rows[6].lo, 3.0);
  EXPECT_EQ(m.rows[6].hi, 12.0);
  EXPECT_EQ(m.rows[6].kind, 1);
  EXPECT_EQ(m.rows[6].mode, -1);
  EXPECT_EQ(m.rows[6].n, 22);
  EXPECT_EQ(m.rows[2].kind, 2);
  EXPECT_EQ(m.rows[2].mode, 2);
  EXPECT_EQ(m.rows[5].mode, 3);
  ASSERT_EQ(m.termCount, 3);
  ASSERT_EQ(m.indices.size(), 3u);
  ASSERT_EQ(m.coefficients.size(), 3u);
  EXPECT_EQ(m.largestIndexSum, 21);
  EXPECT_EQ(m.indices[0], (Indices{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(m.indices[1], (Indices{2, 3, 1, 4, 1, 1}));
  EXPECT_EQ(m.indices[2], (Indices{5, 5, 4, 4, 2, 1}));
  EXPECT_EQ(m.coefficients[0], 0.25);
  EXPECT_EQ(m.coefficients[1], -0.015);
  EXPECT_EQ(m.coefficients[2], 7.0);
  // Term storage never reserves more than maxTerms entries.
  EXPECT_LE(m.indices.capacity(), static_cast<std::size_t>(TermModel::maxTerms));
}

// Each running number that differs from its position prints one "  Error in CFN " line, yet the
// term is still stored: "1 3 4" misses at terms 2 and 3, "0 2 2" at terms 1 and 3.
TEST(TermModelFile, RunningNumbersOutOfSequenceAreReportedOnly) {
  struct Case {
    const char* numbers;
    std::string console;
  };
  const Case cases[] = {
      {"1 2 3", ""},
      {"1 3 4", "  Error in CFN \n  Error in CFN \n"},
      {"0 2 2", "  Error in CFN \n  Error in CFN \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbers);
    std::istringstream numbers(c.numbers);
    std::string text = header(20);
    for (int t = 1; t <= 3; ++t) {
      int number = 0;
      numbers >> number;
      text += std::to_string(number) + " " + std::to_string(t) + " 1 1 1 1 1 " +
              std::to_string(t) + ".5\n";
    }
    ScratchDir dir;
    const auto r = load(ScratchDir::slot(dir.write("VPRF.CF6", text)));
    EXPECT_EQ(r.console, c.console);
    ASSERT_EQ(r.model.termCount, 3);
    for (std::size_t t = 0; t < 3; ++t) {
      EXPECT_EQ(r.model.indices[t][0], static_cast<std::int32_t>(t + 1));
      EXPECT_EQ(r.model.coefficients[t], static_cast<double>(t + 1) + 0.5);
    }
    // Term t has indices t, 1, 1, 1, 1, 1, so the largest sum is 3 + 5 = 8 and the status 8 - 20 =
    // -12.
    EXPECT_EQ(r.status, 8 - 20);
  }
}

// With limit 10, sums 6, 12, 6 give 12 - 10 = 2, sums 7, 8 give -2, and no terms gives 0 - 10. An
// index written as 2.0, or a record cut by the end of the file, ends the list after the terms
// before it without a fault.
TEST(TermModelFile, StatusIsTheLargestIndexSumMinusTheDeclaredLimit) {
  struct Case {
    const char* label;
    const char* terms;
    std::int32_t termCount;
    std::int32_t largest;
    std::int32_t status;
  };
  const Case cases[] = {
      {"above the limit", "1 1 1 1 1 1 1 1\n2 3 2 2 2 2 1 1\n3 1 1 1 1 1 1 1\n", 3, 12, 2},
      {"below the limit", "1 1 1 1 1 2 1 1\n2 2 2 1 1 1 1 1\n", 2, 8, -2},
      {"no terms", "", 0, 0, -10},
      {"third index written 2.0 ends the list",
       "1 1 1 1 1 2 1 1\n2 1 1 2.0 1 1 1 1\n3 4 4 3 3 2 1 1\n", 1, 7, -3},
      {"record cut short at the end of the file", "1 1 2 1 1 1 1 1\n2 1 1 1", 1, 7, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const auto r = load(ScratchDir::slot(dir.write("VPRF.CF6", header(10) + c.terms)));
    EXPECT_EQ(r.model.termCount, c.termCount);
    EXPECT_EQ(r.model.largestIndexSum, c.largest);
    EXPECT_EQ(r.status, c.status);
  }
}

// A slash leaves the items it does not reach as the previous record left them.
TEST(TermModelFile, RecordCutShortBySlashKeepsPreviousItems) {
  ScratchDir dir;
  const auto r =
      load(ScratchDir::slot(dir.write("VPRF.CF6", header(30) + "1 2 3 4 4 2 1 0.5\n2 5 /\n")));
  ASSERT_EQ(r.model.termCount, 2);
  // "2 5 /" sets only the running number and first index; indices 3, 4, 4, 2, 1 and coefficient
  // 0.5 stay from term 1, and the matching running number keeps the console empty.
  EXPECT_EQ(r.model.indices[1], (Indices{5, 3, 4, 4, 2, 1}));
  EXPECT_EQ(r.model.coefficients[1], 0.5);
  EXPECT_EQ(r.console, "");
}

// A missing file sets status 1000 and prints one NOT EXISTS line with the slot, without throwing.
TEST(TermModelFile, MissingFileIsReported) {
  ScratchDir dir;
  const std::string slot = ScratchDir::slot(dir.name("VPRF.CF6"));
  const auto r = load(slot);
  EXPECT_EQ(r.status, 1000);
  EXPECT_EQ(r.console, " " + slot + " NOT EXISTS \n");
}

// Index checks use each axis's n, not the sum limit, so header(3) still fails on index 6 of axis
// 1. The last two cases concern the output row: an empty a..b range, and lo = 0 under output basis
// -1 0, which the message calls the logarithmic transform.
TEST(TermModelFile, ModelsBeyondTheInvariantsAreRejected) {
  std::string tooMany = header(10);
  for (int t = 1; t <= TermModel::maxTerms + 1; ++t) tooMany += std::to_string(t) + " 1 1 1 1 1 1 0\n";
  std::string wideAxis = header(10);
  // Basis row 4 at n = 512, one past the allowed 1..511.
  wideAxis.replace(wideAxis.find("2 1 4\n"), 6, "2 1 512\n");
  std::string constantAxis = header(10);
  // The first "-1 1 -1 1" is range row 5, which becomes lo = hi = 0.
  constantAxis.replace(constantAxis.find("-1 1 -1 1\n"), 10, "0 0 -1 1\n");
  std::string fourierMode = header(10);
  // Basis row 1 takes mode 0.
  fourierMode.replace(fourierMode.find("3 1 5\n"), 6, "3 0 5\n");
  struct Case {
    std::string content;
    const char* fault;
  };
  const Case cases[] = {
      {header(10) + "1 1 1 1 1 1 1 1\n2 1 1 5 1 1 1 1\n", "term 2 has index 5 on axis 3, outside 1..4"},
      {header(10) + "1 1 1 1 1 1 0 1\n", "term 1 has index 0 on axis 6, outside 1..1"},
      {header(3) + "1 6 1 1 1 1 1 1\n", "term 1 has index 6 on axis 1, outside 1..5"},
      {tooMany, "more than 8192 terms"},
      {wideAxis, "axis 4 has n = 512, outside 1..511"},
      {constantAxis, "axis 5 has an empty range, lo = hi = 0"},
      {fourierMode, "axis 1 (Fourier) has mode 0, below 1"},
      {header(10, "3 12 1 1"), "output row 7 has an empty range, a = b = 1"},
      {header(10, "0 12 -1 1", "-1 0"),
       "output row 7 has the logarithmic transform with lo = 0, not positive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ScratchDir dir;
    EXPECT_EQ(fault(ScratchDir::slot(dir.write("VPRF.CF6", c.content))),
              "Model file '" + dir.name("VPRF.CF6") + "': " + c.fault);
  }
  ScratchDir dir;
  // A header cut after 60 characters ends inside the range rows.
  EXPECT_NE(
      fault(ScratchDir::slot(dir.write("short", header(10).substr(0, 60)))).find("End of file"),
      std::string::npos);
}

}  // namespace
}  // namespace vprf
