// The root solver of the topside fit: the Hs where the profile's content
// equals the measured TEC, against an independent bisection of the plain
// trial formulas; records whose TEC lies out of reach; starts outside the
// solver's range; and the choice among several sign changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "fit_fixture.hpp"
#include "model/root_solver.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::InputRanges;
using testing::referenceTrial;
using testing::typicalInputs;

const double kLowestHs = std::nextafter(4.0, 5.0);

class RootSolverTest : public ::testing::Test {
 protected:
  RootSolverTest() { world.config.solver = Solver::root; }
  FitWorld world;
  double ratio = 0.1;  // transition ratio of the tables

  double misfit(const StationRecord& in, double hs) {
    return referenceTrial(*world.tables, world.config, in, hs, ratio).misfit;
  }
  // Plain bisection between the solver's limits to 1e-12 km: the Hs where
  // the misfit rises through `level` (TEC units).
  double bisectedRoot(const StationRecord& in, double level = 0.0) {
    double low = kLowestHs, high = kLargestRootHs;
    EXPECT_LT(misfit(in, low), level);
    EXPECT_GT(misfit(in, high), level);
    while (high - low > 1e-12) {
      const double middle = 0.5 * (low + high);
      if (middle <= low || middle >= high) break;
      (misfit(in, middle) < level ? low : high) = middle;
    }
    return 0.5 * (low + high);
  }
  // The solver stops once |misfit| <= 1e-4 TEC units: its Hs lies where the
  // plain formulas' misfit lies within that (a few 1e-4 km wide at most
  // on realistic records), and no nearer to the root needs to be promised.
  void expectNearRoot(const StationRecord& in, double hs) {
    const double root = bisectedRoot(in);
    EXPECT_GE(hs, bisectedRoot(in, -1e-4) - 1e-9) << "root " << root;
    EXPECT_LE(hs, bisectedRoot(in, 1e-4) + 1e-9) << "root " << root;
    EXPECT_NEAR(hs, root, 1e-3);
  }
  std::uint64_t trials(const StationRecord& in) {
    trialCounts(world.scratch) = {};
    world.fit(in);
    return trialCounts(world.scratch).trials;
  }
};

TEST_F(RootSolverTest, FindsTheRootOfThePlainTrialFormulas) {
  struct Case {
    double foF2, hmF2, tec;
    bool richPlasmaModel;
  };
  for (const Case& c : {Case{8.0, 300.0, 5.0, false}, Case{8.0, 300.0, 20.0, false},
                        Case{8.0, 300.0, 30.0, false}, Case{8.0, 300.0, 90.0, false},
                        Case{3.0, 250.0, 10.0, false}, Case{12.0, 200.0, 40.0, false},
                        Case{6.0, 330.0, 18.0, true}, Case{2.5, 280.0, 3.0, true}}) {
    if (c.richPlasmaModel) world.tables->plasmaModel = testing::richPlasmaModel();
    StationRecord in = typicalInputs(c.tec);
    in.foF2 = c.foF2;
    in.hmF2 = c.hmF2;
    const FitResult fit = world.fit(in);
    SCOPED_TRACE(::testing::Message() << "foF2 " << c.foF2 << " hmF2 " << c.hmF2 << " TEC " << c.tec);
    expectNearRoot(in, fit.hs);
    EXPECT_TRUE(fit.converged);
    EXPECT_LE(fit.misfit, 1e-4);
    // The returned trial is the one the plain formulas give for its Hs.
    const testing::ReferenceTrial plain = referenceTrial(*world.tables, world.config, in, fit.hs, ratio);
    EXPECT_NEAR(fit.tecModel - in.tec, plain.misfit, 1e-9);
    EXPECT_EQ(fit.misfit, std::abs(fit.tecModel - in.tec));
    EXPECT_DOUBLE_EQ(fit.tH, std::max(2.2 * c.hmF2, fit.hs / ratio));
    EXPECT_DOUBLE_EQ(fit.hp, plain.hp);
    EXPECT_LE(trials(in), 30u);
  }
}

// Out of reach the solver stops on the limit where |L| is smallest, with the
// sign of the misfit telling which way the TEC lies.
TEST_F(RootSolverTest, TecOutOfReachEndsOnALimitNotConverged) {
  struct Case {
    double tec, hs;
  };
  for (const Case& c : {Case{5000.0, kLargestRootHs}, Case{0.05, kLowestHs}}) {
    const StationRecord in = typicalInputs(c.tec);
    const FitResult fit = world.fit(in);
    SCOPED_TRACE(c.tec);
    EXPECT_EQ(fit.hs, c.hs);
    EXPECT_FALSE(fit.converged);
    EXPECT_NEAR(fit.tecModel - in.tec, misfit(in, c.hs), 1e-9 * c.tec);
    EXPECT_EQ(fit.tecModel < in.tec, c.tec > 1.0);
    for (double hs : {4.5, 10.0, 100.0, 500.0, 998.0}) {
      EXPECT_GT(std::abs(misfit(in, hs)), fit.misfit) << hs;
    }
    EXPECT_LE(trials(in), 40u);
  }
}

// A modelled start beyond either end of the range starts on that end and
// still finds the root; a start on the root is returned at once.
TEST_F(RootSolverTest, StartsOutsideTheRangeOrOnTheRoot) {
  const StationRecord in = typicalInputs(30.0);
  for (double scaleHeight : {1000.0, 1.0, 1.6}) {  // start 2500, 2.5 and 4 km
    world.tables->scaleHeightModel = testing::constantTensorModel(scaleHeight, InputRanges::realistic);
    const FitResult fit = world.fit(in);
    expectNearRoot(in, fit.hs);
    EXPECT_TRUE(fit.converged) << scaleHeight;
  }
  world.tables->scaleHeightModel = testing::constantTensorModel(40.0, InputRanges::realistic);
  StationRecord onRoot = typicalInputs(0.0);
  onRoot.tec = misfit(onRoot, 100.0);  // the content at the start, 100 km
  EXPECT_EQ(world.fit(onRoot).hs, 100.0);
  EXPECT_EQ(trials(onRoot), 1u);
}

// A TEC that is not a number gives a misfit that is not a number: the solver
// ends at once with the start, not converged.
TEST_F(RootSolverTest, MisfitNotANumberEndsAtTheStart) {
  const FitResult fit = world.fit(typicalInputs(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(fit.hs, 100.0);
  EXPECT_TRUE(std::isnan(fit.misfit));
  EXPECT_FALSE(fit.converged);
}

// The bracketing rules on misfit functions of Hs with several roots or none.
TEST(RootBracketTest, TakesTheSignChangeNearestTheStartDownhill) {
  struct Case {
    const char* what;
    std::function<double(double)> misfit;
    double root;  // NaN: none
  };
  const Case cases[] = {
      // |L| falls upward from 100: the walk goes up, past the root at 50.
      {"roots at 50, 150 and 300", [](double hs) { return (hs - 50) * (hs - 150) * (hs - 300) / 1e5; },
       150.0},
      // |L| rises upward from 100: the walk goes down to 70, not up to 400.
      {"roots at 70 and 400", [](double hs) { return (hs - 70) * (hs - 400) / 1e3; }, 70.0},
      // Downhill (down) holds no root; the walk the other way finds 600.
      {"roots at 600 only, |L| smallest at 50", [](double hs) {
         return hs < 600 ? 1 + (hs - 50) * (hs - 50) / 1e5 : -(hs - 600); }, 600.0},
      {"no root", [](double hs) { return 1 + (hs - 90) * (hs - 90) / 100; }, NAN},
  };
  for (const Case& c : cases) {
    std::vector<double> tried;
    const TopsideTrial best = solveScaleHeight(100.0, [&](double hs) {
      tried.push_back(hs);
      TopsideTrial t;
      t.hs = hs;
      t.misfit = c.misfit(hs);
      return t;
    });
    SCOPED_TRACE(c.what);
    if (std::isnan(c.root)) {
      // Every trial evaluated, both ways to the limits; the smallest |L| kept.
      double smallest = INFINITY;
      for (double hs : tried) smallest = std::min(smallest, std::abs(c.misfit(hs)));
      EXPECT_EQ(std::abs(best.misfit), smallest);
      EXPECT_EQ(std::count(tried.begin(), tried.end(), kLargestRootHs), 1);
      EXPECT_EQ(std::count(tried.begin(), tried.end(), kLowestHs), 1);
    } else {
      EXPECT_NEAR(best.hs, c.root, 1e-3);
      EXPECT_LE(std::abs(best.misfit), 1e-4);
    }
    EXPECT_LE(tried.size(), 80u);
  }
}

}  // namespace
}  // namespace vprf
