/*
 * Tests the loaders of the five-axis tensor model and the three-input model. Each test writes a
 * model file into a scratch directory and passes its slot name and unit 13 to loadTensorModel or
 * loadThreeInputModel. It then checks the status, the filled model and any FatalError text. A file
 * holds axis range lines (lo hi a b), then basis lines (kind mode n, plus a clamp flag for the
 * three-input model), then coefficients read as a free-form list. A good load sets status 0 and a
 * missing file sets 1000 or 2000; axis values past the loader's limits throw with the file's name.
 */
#include "modeldata/tensor_model_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;

// Unit number every load here uses; the tests check it is no longer connected after a load
// returns, or after it throws.
constexpr int kUnit = 13;

// Five axis range lines and five basis lines of a model with n = 2, 2, 1, 1, 1.
const std::string kSmallHeader =
    "0 12 0 6.283185307179586 season\n"
    "0 24 0 6.283185307179586\n"
    "-90 90 -1 1\n"
    "0 300 0 1\n"
    "0 100 0 1\n"
    "3 1 2\n"
    "3 1 2 local time\n"
    "2 2 1\n"
    "1 1 1\n"
    "1 3 1\n";

// Looks up C(i1..i5) through coefficientIndex with 1-based indices, so tests give positions as
// axis indices rather than raw offsets.
double coefficient(const TensorModel& m, int i1, int i2, int i3, int i4, int i5) {
  return m.coefficients[TensorModel::coefficientIndex(i1, i2, i3, i4, i5)];
}

// Loads the slot into a fresh model and returns the FatalError text, or "no fault" if the load
// returns, so callers can match on the message; console output is discarded.
std::string loadExpectingFault(const std::string& slot) {
  std::ostringstream console;
  UnitTable units(console);
  TensorModel model;
  std::int32_t status = -1;
  try {
    loadTensorModel(units, kUnit, slot, model, status);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no fault";
}

// The four bodies spread the same values over one line, four lines, a comma list with a blank
// line, and a line with a fifth item. With n = 2, 2, 1, 1, 1 exactly four values are wanted, so
// anything after the fourth is never read.
TEST(TensorModelFile, CoefficientLayoutsUnpackAlike) {
  const char* bodies[] = {
      "1 2 3 4\n",
      "1\n2\n3\n4\n",
      "1,2\n\n3 4 5 ignored\nnever read\n",
      "1 2 3 4 5\n",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ScratchDir dir;
    std::ostringstream console;
    UnitTable units(console);
    TensorModel model;
    model.coefficients.fill(9.0);  // a reload starts from an empty table
    std::int32_t status = -1;
    loadTensorModel(units, kUnit, ScratchDir::slot(dir.write("VPRF.CF4", kSmallHeader + body)),
                    model, status);
    EXPECT_EQ(status, 0);
    // File order runs the first index fastest: 1 and 2 fill i1 = 1, 2 at i2 = 1, then 3 and 4 fill
    // i2 = 2.
    EXPECT_EQ(coefficient(model, 1, 1, 1, 1, 1), 1.0);
    EXPECT_EQ(coefficient(model, 2, 1, 1, 1, 1), 2.0);
    EXPECT_EQ(coefficient(model, 1, 2, 1, 1, 1), 3.0);
    EXPECT_EQ(coefficient(model, 2, 2, 1, 1, 1), 4.0);
    double others = 0.0;
    for (double c : model.coefficients) others += c;
    // A total of 1 + 2 + 3 + 4 = 10 shows every other slot went back to zero; one leftover 9.0
    // would make it at least 19.
    EXPECT_EQ(others, 10.0);
    EXPECT_FALSE(units[kUnit].connected());
  }
}

// Range lines give lo, hi, a, b and basis lines give kind, mode, n, applied to axes[0..4] in file
// order; trailing words on a line are ignored.
TEST(TensorModelFile, AxesAreReadInInputOrder) {
  ScratchDir dir;
  std::ostringstream console;
  UnitTable units(console);
  TensorModel model;
  std::int32_t status = -1;
  loadTensorModel(units, kUnit, ScratchDir::slot(dir.write("VPRF.CF5", kSmallHeader + "1 2 3 4\n")),
                  model, status);
  const auto& ax = model.axes;
  EXPECT_EQ(ax[0].hi, 12.0);
  EXPECT_EQ(ax[0].b, 6.283185307179586);
  EXPECT_EQ(ax[2].lo, -90.0);
  EXPECT_EQ(ax[2].a, -1.0);
  EXPECT_EQ(ax[3].hi, 300.0);
  EXPECT_EQ(ax[4].hi, 100.0);
  EXPECT_EQ(ax[0].kind, 3);
  EXPECT_EQ(ax[2].kind, 2);
  EXPECT_EQ(ax[2].mode, 2);
  EXPECT_EQ(ax[4].mode, 3);
  EXPECT_EQ(ax[1].n, 2);
  EXPECT_EQ(ax[4].n, 1);
}

// Full capacity: the q-th coefficient of the file, first index fastest.
TEST(TensorModelFile, PackedOrderAtFullCapacity) {
  // Every axis at its largest n (5, 5, 7, 3, 3), so the file holds 5 * 5 * 7 * 3 * 3 = 1575
  // coefficients with strides 1, 5, 25, 175, 525.
  std::string text =
      "0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n"
      "1 1 5\n1 1 5\n1 1 7\n1 1 3\n1 1 3\n";
  // Writes q as the q-th coefficient, ten per line, so each stored value equals its 1-based packed
  // position.
  for (int q = 1; q <= 1575; ++q) text += std::to_string(q) + (q % 10 == 0 ? "\n" : " ");
  ScratchDir dir;
  std::ostringstream console;
  UnitTable units(console);
  TensorModel model;
  std::int32_t status = -1;
  loadTensorModel(units, kUnit, ScratchDir::slot(dir.write("VPRF.CF4", text)), model, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(coefficient(model, 1, 1, 1, 1, 1), 1.0);
  EXPECT_EQ(coefficient(model, 5, 1, 1, 1, 1), 5.0);
  EXPECT_EQ(coefficient(model, 1, 2, 1, 1, 1), 6.0);
  EXPECT_EQ(coefficient(model, 1, 1, 2, 1, 1), 26.0);
  EXPECT_EQ(coefficient(model, 1, 1, 1, 2, 1), 176.0);
  EXPECT_EQ(coefficient(model, 1, 1, 1, 1, 2), 526.0);
  // Position 1 + 2*1 + 3*5 + 4*25 + 1*175 + 2*525 = 1343; the expression here folds the leading 1
  // into the 3.
  EXPECT_EQ(coefficient(model, 3, 4, 5, 2, 3), 3 + 5 * 3 + 25 * 4 + 175 * 1 + 525 * 2.0);
  EXPECT_EQ(coefficient(model, 5, 5, 7, 3, 3), 1575.0);
}

// A missing fourth coefficient and a header with no coefficients both hit the end of the file. 'x'
// is the third item of the first range line and '4x' the fourth coefficient, hence the item
// numbers in the messages.
TEST(TensorModelFile, ShortOrMalformedContentStopsTheRun) {
  ScratchDir dir;
  EXPECT_NE(loadExpectingFault(ScratchDir::slot(dir.write("a", kSmallHeader + "1 2 3\n")))
                .find("End of file"),
            std::string::npos);
  EXPECT_NE(loadExpectingFault(ScratchDir::slot(dir.write("b", kSmallHeader))).find("End of file"),
            std::string::npos);
  EXPECT_NE(loadExpectingFault(ScratchDir::slot(dir.write("c", "0 12 x 1\n")))
                .find("Bad real number in item 3"),
            std::string::npos);
  EXPECT_NE(loadExpectingFault(ScratchDir::slot(dir.write("d", kSmallHeader + "1 2 3 4x\n")))
                .find("Bad real number in item 4"),
            std::string::npos);
}

// A missing file does not throw: each loader sets its own status in the shared variable and writes
// one NOT EXISTS line naming the slot, and the console is compared after flushAll.
TEST(TensorModelFile, MissingFilesReportTheirStatus) {
  ScratchDir dir;
  const std::string slot = ScratchDir::slot(dir.name("VPRF.CF5"));
  std::ostringstream console;
  UnitTable units(console);
  TensorModel model;
  ThreeInputModel three;
  std::int32_t status = -1;
  loadTensorModel(units, kUnit, slot, model, status);
  EXPECT_EQ(status, 1000);
  loadThreeInputModel(units, kUnit, slot, three, status);
  EXPECT_EQ(status, 2000);
  units.flushAll();
  const std::string line = " " + slot + " NOT EXISTS \n";
  EXPECT_EQ(console.str(), line + line);
}

// Axes the evaluator cannot use are refused before any coefficient is read.
TEST(TensorModelFile, AxesBeyondTheInvariantsAreRejected) {
  struct Case {
    const char* axisLines;  // the five basis lines
    const char* fault;
  };
  const Case cases[] = {
      {"3 1 2\n3 1 2\n2 2 9\n1 1 1\n1 3 1\n", "axis 3 has n = 9, outside 1..7"},
      {"3 1 0\n3 1 2\n2 2 1\n1 1 1\n1 3 1\n", "axis 1 has n = 0, outside 1..5"},
      {"3 1 2\n3 1 2\n2 2 1\n1 1 1\n1 3 4\n", "axis 5 has n = 4, outside 1..3"},
      {"3 1 2\n3 0 2\n2 2 1\n1 1 1\n1 3 1\n", "axis 2 (Fourier) has mode 0, below 1"},
      {"3 1 2\n3 1 2\n2 -1 1\n1 1 1\n1 3 1\n", "axis 3 (Chebyshev) has mode -1, below 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ScratchDir dir;
    const std::string header =
        kSmallHeader.substr(0, kSmallHeader.find("3 1 2\n"));  // the five range lines
    const std::string slot = ScratchDir::slot(dir.write("VPRF.CF4", header + c.axisLines));
    // Messages take the form Model file '<path>': <reason>, with the path given by dir.name.
    EXPECT_EQ(loadExpectingFault(slot), "Model file '" + dir.name("VPRF.CF4") + "': " + c.fault);
  }
  ScratchDir dir;
  // Axis 3 has lo = hi = 5 while every n is 1 and the single coefficient 7 is present, so the
  // fault comes from the range alone.
  EXPECT_EQ(loadExpectingFault(
                ScratchDir::slot(dir.write("VPRF.CF4",
                                           "0 12 0 1\n0 24 0 1\n5 5 -1 1\n0 1 0 1\n0 1 0 1\n"
                                           "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n7\n"))),
            "Model file '" + dir.name("VPRF.CF4") + "': axis 3 has an empty range, lo = hi = 5");
}

// One three-input variant: flags are the clamp flags written into the three basis lines, and
// limitsRead says whether the file carries an output-limits line.
struct ThreeInputCase {
  const char* label;
  const char* flags;  // clampFlag of axes 1, 2, 3
  bool limitsRead;
};

// Three-input basis lines read kind, mode, clampFlag, n. The limits line is read only when the
// third axis's flag is nonzero; flags on axes 1 and 2 do not bring it in.
TEST(ThreeInputModelFile, LimitsLineOnlyWithTheClampFlagOfAxis3) {
  const ThreeInputCase cases[] = {
      {"no flags", "0 0 0", false},
      {"axis 3 flagged", "0 0 1", true},
      {"axes 1 and 2 flagged", "1 2 0", false},
      {"all flagged", "1 1 1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream flags(c.flags);
    int f1 = 0, f2 = 0, f3 = 0;
    flags >> f1 >> f2 >> f3;
    std::string text = "0 12 0 1\n0 24 0 1\n-90 90 -1 1\n";
    text += "3 1 " + std::to_string(f1) + " 2\n";
    text += "1 1 " + std::to_string(f2) + " 1\n";
    text += "2 3 " + std::to_string(f3) + " 3 note\n";
    // When present, the limits sit between the basis block and the coefficients; otherwise
    // outputLimits stay 0.
    if (c.limitsRead) text += "0.5 2.5\n";
    // n = 2, 1, 3 asks for six coefficients, so the seventh value 7 is left unread.
    text += "1 2\n3 4\n5 6 7\n";
    ScratchDir dir;
    std::ostringstream console;
    UnitTable units(console);
    ThreeInputModel model;
    std::int32_t status = -1;
    loadThreeInputModel(units, kUnit, ScratchDir::slot(dir.write("VPRF.CF3", text)), model, status);
    EXPECT_EQ(status, 0);
    // The flag 2 on axis 1 is stored as written, not reduced to 0 or 1.
    EXPECT_EQ(model.clampFlag, (std::array<std::int32_t, 3>{f1, f2, f3}));
    EXPECT_EQ(model.outputLimits[0], c.limitsRead ? 0.5 : 0.0);
    EXPECT_EQ(model.outputLimits[1], c.limitsRead ? 2.5 : 0.0);
    EXPECT_EQ(model.axes[2].mode, 3);
    EXPECT_EQ(model.axes[2].n, 3);
    // C(i1, 1, i3) at (i1 - 1) + 64 (i3 - 1), file order i1 fastest.
    EXPECT_EQ(model.coefficients[0], 1.0);
    EXPECT_EQ(model.coefficients[1], 2.0);
    EXPECT_EQ(model.coefficients[64], 3.0);
    EXPECT_EQ(model.coefficients[65], 4.0);
    EXPECT_EQ(model.coefficients[128], 5.0);
    EXPECT_EQ(model.coefficients[129], 6.0);
    // Offset 2 would be i1 = 3, past n = 2 on axis 1, so it stays zero instead of taking the next
    // file value.
    EXPECT_EQ(model.coefficients[2], 0.0);
  }
}

// Axis 1 at n = 8 is accepted and axis 2 at 9 refused, so the bound is 1..8. The unit check after
// the throw shows the file is also closed on this path.
TEST(ThreeInputModelFile, AxisBeyondCapacityIsRejected) {
  ScratchDir dir;
  const std::string slot = ScratchDir::slot(
      dir.write("VPRF.CF3", "0 12 0 1\n0 24 0 1\n-90 90 -1 1\n1 1 0 8\n1 1 0 9\n1 1 0 1\n"));
  std::ostringstream console;
  UnitTable units(console);
  ThreeInputModel model;
  std::int32_t status = -1;
  try {
    loadThreeInputModel(units, kUnit, slot, model, status);
    FAIL() << "no fault";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Model file '" + dir.name("VPRF.CF3") + "': axis 2 has n = 9, outside 1..8");
  }
  EXPECT_FALSE(units[kUnit].connected());
}

}  // namespace
}  // namespace vprf
