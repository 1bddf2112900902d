// The stepwise search over Hs through the fit: passes, sign changes,
// skipped trials and the end of the search.
#include "model/scale_height_search.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fit_fixture.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::InputRanges;
using testing::referenceTrial;
using testing::typicalInputs;

// Search cases on a coarse grid of trials: start Hs = 100, steps of 1 km,
// five steps each way.
class SearchTest : public ::testing::Test {
 protected:
  FitWorld world;
  void SetUp() override {
    world.config.searchStep = 1.0;
    world.config.searchStepsMax = 5;
  }
  // Modelled TEC for a trial Hs (r = 0.1 of the default tables).
  double content(const StationRecord& in, double hs) {
    StationRecord zero = in;
    zero.tec = 0.0;
    return referenceTrial(*world.tables, world.config, zero, hs, 0.1).misfit;
  }
  double misfit(const StationRecord& in, double hs) { return content(in, hs) - in.tec; }
};

TEST_F(SearchTest, NoRoundsReturnsTheStartingTrial) {
  world.config.searchRounds = 0;
  const StationRecord in = typicalInputs(20.0);
  const FitResult fit = world.fit(in);
  EXPECT_EQ(fit.hs, 100.0);
  EXPECT_DOUBLE_EQ(fit.misfit, std::abs(misfit(in, 100.0)));
}

// The TEC sits just below the content at 103 km: descending, 103 still
// overestimates slightly and 102 underestimates by more, yet the sign change
// makes 102 the best and ends the pass.
TEST_F(SearchTest, SignChangeEndsThePassAtTheSecondTrial) {
  world.config.searchRounds = 1;
  const StationRecord probe = typicalInputs();
  const StationRecord in = typicalInputs(content(probe, 102.9));
  ASSERT_GT(misfit(in, 103.0), 0.0);
  ASSERT_LT(misfit(in, 102.0), 0.0);
  ASSERT_LT(std::abs(misfit(in, 103.0)), std::abs(misfit(in, 102.0)));
  const FitResult fit = world.fit(in);
  EXPECT_EQ(fit.hs, 102.0);
  EXPECT_DOUBLE_EQ(fit.misfit, std::abs(misfit(in, 102.0)));
}

// A start already within 0.01 TEC units still runs the first pass, whose sign
// change one step below the start moves the result.
TEST_F(SearchTest, StartingMisfitBelowThresholdStillSearches) {
  world.config.searchRounds = 1;
  const StationRecord probe = typicalInputs();
  const StationRecord in = typicalInputs(content(probe, 100.0) - 0.005);
  ASSERT_LT(std::abs(misfit(in, 100.0)), 0.01);
  const FitResult fit = world.fit(in);
  EXPECT_EQ(fit.hs, 99.0);
}

// Root at 103.6 km: pass 1 ends at 103; pass 2 (steps of 0.5 km) would move
// to 103.5. It runs only when the misfit after pass 1 is 0.01 or more, which
// is set through the TEC unit factor.
TEST_F(SearchTest, SearchEndsAfterAPassBelowThreshold) {
  world.config.searchRounds = 2;
  const StationRecord probe = typicalInputs();
  const double gap = content(probe, 103.6) - content(probe, 103.0);  // at the default factor
  struct Case {
    double misfitAt103;
    double hs;
  };
  for (const Case& c : {Case{0.005, 103.0}, Case{0.05, 103.5}}) {
    world.config.tecUnitFactor = 1e-16 * c.misfitAt103 / gap;
    const StationRecord in = typicalInputs(content(probe, 103.6));
    EXPECT_NEAR(std::abs(misfit(in, 103.0)), c.misfitAt103, 1e-9);
    EXPECT_EQ(world.fit(in).hs, c.hs) << c.misfitAt103;
  }
}

// With a negative step the trials run upward from 1 km; those at or below
// 4 km are skipped and leave the starting misfit remembered, so the first
// evaluated trial (5 km) ends the pass by its sign change even though the
// start (6 km) fits better.
TEST_F(SearchTest, SkippedTrialsRememberTheLastMisfit) {
  world.config.searchRounds = 1;
  world.config.searchStep = -1.0;
  world.tables->scaleHeightModel = testing::constantTensorModel(2.4, InputRanges::realistic);
  ASSERT_EQ(2.5 * 2.4, 6.0);
  const StationRecord probe = typicalInputs();
  const StationRecord in = typicalInputs(content(probe, 5.8));
  ASSERT_GT(misfit(in, 6.0), 0.0);
  ASSERT_LT(misfit(in, 5.0), 0.0);
  ASSERT_LT(std::abs(misfit(in, 6.0)), std::abs(misfit(in, 5.0)));
  const FitResult fit = world.fit(in);
  EXPECT_EQ(fit.hs, 5.0);
  EXPECT_DOUBLE_EQ(fit.misfit, std::abs(misfit(in, 5.0)));
}

TEST_F(SearchTest, ConvergesTowardTheMeasuredContent) {
  world.config = FitConfig{};
  const StationRecord probe = typicalInputs();
  const StationRecord in = typicalInputs(content(probe, 104.37));
  const FitResult fit = world.fit(in);
  EXPECT_LT(fit.misfit, 0.01);
  EXPECT_NEAR(fit.hs, 104.37, 0.05);
  EXPECT_DOUBLE_EQ(fit.tH, fit.hs / 0.1);
  EXPECT_DOUBLE_EQ(fit.hp, 3.0 * fit.hs);
}

}  // namespace
}  // namespace vprf
