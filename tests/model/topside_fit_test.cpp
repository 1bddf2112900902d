#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "fit_fixture.hpp"
#include "model/map_interpolation.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::InputRanges;
using testing::referenceTrial;
using testing::typicalInputs;

TEST(FitStartTest, UniversalTimeIsFormedInSinglePrecision) {
  EXPECT_EQ(universalTime(0, 20, 0), static_cast<double>(1.0f / 3.0f));
  EXPECT_NE(universalTime(0, 20, 0), 1.0 / 3.0);
  EXPECT_EQ(universalTime(10, 20, 30), static_cast<double>((10.0f + 20.0f / 60.0f) + 30.0f / 3600.0f));
  EXPECT_EQ(universalTime(23, 0, 0), 23.0);
}

TEST(FitStartTest, LocalTimeWrapsOnce) {
  struct Case {
    double longitude, ut, lt;
  };
  for (const Case& c : {Case{30.0, 23.0, 1.0}, Case{-180.0, 0.0, 12.0}, Case{0.0, 24.0, 24.0},
                        Case{-15.0, 0.0, 23.0}, Case{180.0, 23.0, 11.0}, Case{15.0, 10.0, 11.0}}) {
    EXPECT_DOUBLE_EQ(localTime(c.longitude, c.ut), c.lt) << c.longitude << " " << c.ut;
  }
}

TEST(FitStartTest, SeasonCountsLeapDaysFromMarchEveryFourthYear) {
  EXPECT_EQ(seasonMonths(2020, 3, 1, 0.0), 60.0 / 366.0 * 12.0);
  EXPECT_EQ(seasonMonths(2019, 3, 1, 0.0), 59.0 / 365.0 * 12.0);
  EXPECT_EQ(seasonMonths(2100, 3, 1, 0.0), 60.0 / 366.0 * 12.0);  // every fourth year, as the model was built
  EXPECT_EQ(seasonMonths(2020, 2, 29, 12.0), (59.0 + 12.0 / 24.0) / 365.0 * 12.0);
  EXPECT_EQ(seasonMonths(2019, 1, 1, 0.0), 0.0);
  // A month outside 1-12 counts no days before it.
  EXPECT_EQ(seasonMonths(2019, 13, 2, 0.0), 1.0 / 365.0 * 12.0);
  EXPECT_EQ(seasonMonths(2019, 0, 2, 0.0), 1.0 / 365.0 * 12.0);
}

TEST(FitStartTest, IndicesComeFromTheDateAndThreeHourPlane) {
  IndexTable table;
  table.store(2018, 6, 15, {10, 13, 17, 20, 23, 27, 30, 33, 705});
  struct Case {
    int year, month, day, hour;
    double daily, threeHourly;
  };
  for (const Case& c : {Case{2018, 6, 15, 0, 70.5, 1.0}, Case{2018, 6, 15, 4, 70.5, 1.3},
                        Case{2018, 6, 15, 23, 70.5, 3.3}, Case{2018, 6, 16, 4, 0.0, 0.0},
                        Case{2250, 6, 15, 4, 0.0, 0.0}, Case{2018, 13, 15, 4, 0.0, 0.0},
                        Case{2018, 6, 15, 27, 70.5, 0.0}}) {
    const ActivityIndices index = activityIndices(table, c.year, c.month, c.day, c.hour);
    EXPECT_DOUBLE_EQ(index.daily, c.daily) << c.month << "/" << c.day << " " << c.hour;
    EXPECT_DOUBLE_EQ(index.threeHourly, c.threeHourly) << c.month << "/" << c.day << " " << c.hour;
  }
}

class FitTest : public ::testing::Test {
 protected:
  FitWorld world;
};

TEST_F(FitTest, PeakLimitsSetStatusDigits) {
  world.config.searchRounds = 0;
  struct Case {
    double foF2, hmF2;
    int status;
    double usedFoF2, usedHmF2;
  };
  for (const Case& c : {Case{0.5, 250.0, 1, 1.0, 250.0}, Case{20.0, 1200.0, 22, 16.0, 990.0},
                        Case{8.0, 50.0, 10, 8.0, 77.0}, Case{0.5, 1000.0, 21, 1.0, 990.0},
                        Case{17.0, 300.0, 2, 16.0, 300.0}, Case{1.0, 77.0, 0, 1.0, 77.0},
                        Case{16.0, 990.0, 0, 16.0, 990.0}}) {
    StationRecord in = typicalInputs();
    in.foF2 = c.foF2;
    in.hmF2 = c.hmF2;
    const FitResult fit = world.fit(in);
    EXPECT_EQ(fit.status, c.status) << c.foF2 << " " << c.hmF2;
    EXPECT_EQ(peakStatus(fit), c.status);
    EXPECT_EQ(fit.foF2, c.usedFoF2);
    EXPECT_EQ(fit.hmF2, c.usedHmF2);
  }
}

// Each clamped input of the scale-height model adds 1000 and sets Hs0 to
// 150 km; each of the transition model adds 2000 while its value is kept.
TEST_F(FitTest, ModelClampsAddToTheStatus) {
  world.config.searchRounds = 0;
  StationRecord in = typicalInputs();
  in.foF2 = 0.5;
  {
    world.tables->scaleHeightModel.axes[0].hi = 1.0;  // season 5.5 clamps
    world.tables->scaleHeightModel.axes[2].lo = 50.0;  // magnetic latitude 45 clamps
    const FitResult fit = world.fit(in);
    EXPECT_EQ(fit.status, 2001);
    EXPECT_EQ(peakStatus(fit), 1);
    EXPECT_EQ(fit.hs, 2.5 * 150.0);
  }
  {
    world.tables->transitionModel.axes[1].hi = 6.0;  // local time 13 clamps
    const FitResult fit = world.fit(in);
    EXPECT_EQ(fit.status, 4001);
    EXPECT_EQ(fit.tH, 2.5 * 150.0 / 0.1);
  }
}

TEST_F(FitTest, TransitionRatioIsLimited) {
  world.config.searchRounds = 0;
  struct Case {
    double r, tH;
  };
  // Start Hs = 100, hmF2 = 300: tH = max(660, 100 / r) with r in 0.05..0.5.
  for (const Case& c : {Case{0.01, 2000.0}, Case{0.05, 2000.0}, Case{0.1, 1000.0}, Case{0.9, 660.0}}) {
    world.tables->transitionModel = testing::constantTensorModel(c.r, InputRanges::realistic);
    const FitResult fit = world.fit(typicalInputs());
    EXPECT_DOUBLE_EQ(fit.tH, c.tH) << c.r;
    EXPECT_EQ(fit.status, 0);
  }
}

TEST_F(FitTest, PlasmaRatioFallsBackWhenClamped) {
  world.config.searchRounds = 0;
  const double c = std::cos(45.0 * kRadiansPerDegree);
  struct Case {
    double modelRatio;
    int outputMode;
    double ratio;
  };
  // Row 7 accepts 0..100: 150 is clamped, counted (fallback) or silent (100).
  for (const Case& k : {Case{3.0, 1, 3.0}, Case{150.0, 1, 9.0 * (c * c) + 4.0}, Case{150.0, -1, 100.0}}) {
    world.tables->plasmaModel = testing::constantPlasmaModel(k.modelRatio, InputRanges::realistic);
    world.tables->plasmaModel.rows[6].mode = k.outputMode;
    const FitResult fit = world.fit(typicalInputs());
    EXPECT_EQ(fit.hp, k.ratio * 100.0) << k.modelRatio << " " << k.outputMode;
    EXPECT_EQ(fit.status, 0);
  }
  // A clamped input switches to the fallback too, without touching the status.
  world.tables->plasmaModel = testing::constantPlasmaModel(3.0, InputRanges::realistic);
  world.tables->plasmaModel.rows[3].hi = 1.0;  // ln NT above 1
  const FitResult fit = world.fit(typicalInputs());
  EXPECT_EQ(fit.hp, (9.0 * (c * c) + 4.0) * 100.0);
  EXPECT_EQ(fit.status, 0);
}

TEST_F(FitTest, LongitudeWrapsAndUnknownLatitudeComesFromTheMap) {
  world.config.searchRounds = 0;
  struct Case {
    double magneticLatitude, longitude, usedLongitude, usedLatitude;
  };
  const MapGrid& map = world.tables->latitudeMap;
  for (const Case& c : {Case{-100.0, 350.0, -10.0, interpolateLatitudeMap(map, -10.0, 50.0)},
                        Case{-100.0, 180.0, 180.0, interpolateLatitudeMap(map, 180.0, 50.0)},
                        Case{90.5, 200.0, -160.0, interpolateLatitudeMap(map, -160.0, 50.0)},
                        Case{45.0, 350.0, -10.0, 45.0}, Case{-90.0, 10.0, 10.0, -90.0},
                        Case{90.0, 10.0, 10.0, 90.0}}) {
    StationRecord in = typicalInputs();
    in.magneticLatitude = c.magneticLatitude;
    in.longitude = c.longitude;
    const FitResult fit = world.fit(in);
    EXPECT_EQ(fit.longitude, c.usedLongitude);
    EXPECT_EQ(fit.magneticLatitude, c.usedLatitude) << c.magneticLatitude << " " << c.longitude;
  }
  EXPECT_DOUBLE_EQ(interpolateLatitudeMap(map, -10.0, 50.0), 24.0);
}

// The five inputs reach the models in the order season, local time, magnetic
// latitude, daily index, three-hourly index.
TEST_F(FitTest, ModelInputsArriveInOrder) {
  world.config.searchRounds = 0;
  world.tables->indexTable.store(2020, 3, 1, {10, 13, 17, 20, 23, 27, 30, 33, 705});
  TensorModel& m = world.tables->scaleHeightModel;
  for (auto& a : m.axes) a.n = 2;
  m.coefficients[TensorModel::coefficientIndex(2, 1, 1, 1, 1)] = 1.0;
  m.coefficients[TensorModel::coefficientIndex(1, 2, 1, 1, 1)] = 2.0;
  m.coefficients[TensorModel::coefficientIndex(1, 1, 2, 1, 1)] = 4.0;
  m.coefficients[TensorModel::coefficientIndex(1, 1, 1, 2, 1)] = 8.0;
  m.coefficients[TensorModel::coefficientIndex(1, 1, 1, 1, 2)] = 16.0;
  StationRecord in = typicalInputs();
  in.year = 2020;
  in.month = 3;
  in.day = 1;
  in.hour = 4;  // plane 2: 1.3
  in.longitude = 30.0;
  const double season = 60.0 / 366.0 * 12.0 + 4.0 / 24.0 / 366.0 * 12.0;
  const double expected = 40.0 + 1.0 * season / 12.0 + 2.0 * 6.0 / 24.0 + 4.0 * (45.0 + 90.0) / 180.0 +
                          8.0 * 70.5 / 400.0 + 16.0 * 1.3 / 400.0;
  const FitResult fit = world.fit(in);
  EXPECT_NEAR(fit.hs, 2.5 * expected, 1e-10);
  EXPECT_EQ(fit.ut, 4.0);
}

// Each limit and fallback the fit meets sets its flag, and only its own; a
// fit converges only with |misfit| < 0.01 and tH, Hp within the profile.
// Start Hs 100 km (Hs0 40), ratio 0.1, R 3 unless a case changes them.
TEST_F(FitTest, FlagsNameEveryLimitAndFallbackTheFitMet) {
  struct Case {
    const char* name;
    void (*setUp)(FitWorld&, StationRecord&);
    std::uint32_t flags;
    bool converged;
  };
  const Case cases[] = {
      {"none, solved", [](FitWorld& w, StationRecord&) { w.config.solver = Solver::root; }, 0, true},
      {"none, start only", [](FitWorld&, StationRecord&) {}, 0, false},
      {"foF2 low", [](FitWorld&, StationRecord& in) { in.foF2 = 0.5; }, kFoF2Limited, false},
      {"hmF2 high", [](FitWorld&, StationRecord& in) { in.hmF2 = 1200.0; }, kHmF2Limited, false},
      {"model inputs", [](FitWorld& w, StationRecord&) { w.tables->scaleHeightModel.axes[0].hi = 1.0; },
       kModelInputsLimited, false},
      {"ratio", [](FitWorld& w, StationRecord&) {
         w.tables->transitionModel = testing::constantTensorModel(0.9, InputRanges::realistic);
       }, kRatioLimited, false},
      {"plasma fallback", [](FitWorld& w, StationRecord&) { w.tables->plasmaModel.rows[3].hi = 1.0; },
       kPlasmaFallback, false},
      {"Hs at the solver's top", [](FitWorld& w, StationRecord& in) {
         w.config.solver = Solver::root;
         in.tec = 1e4;
       }, kHsAtSolverLimit, false},
      // So thin a profile that NT leaves the plasmasphere model too.
      {"Hs at the solver's bottom", [](FitWorld& w, StationRecord& in) {
         w.config.solver = Solver::root;
         in.tec = 0.1;
       }, kHsAtSolverLimit | kPlasmaFallback, false},
      // R = 300: the misfit is solved, yet Hp lies above 20000 km.
      {"Hp above the profile", [](FitWorld& w, StationRecord&) {
         w.config.solver = Solver::root;
         w.tables->plasmaModel = testing::constantPlasmaModel(300.0, InputRanges::unlimited);
       }, kOutsideProfile, false},
  };
  for (const Case& c : cases) {
    FitWorld w;
    w.config.searchRounds = 0;
    StationRecord in = typicalInputs();
    c.setUp(w, in);
    const FitResult fit = w.fit(in);
    EXPECT_EQ(fit.flags, c.flags) << c.name;
    EXPECT_EQ(fit.converged, c.converged) << c.name << " misfit " << fit.misfit << " Hp " << fit.hp;
    if (c.flags == kOutsideProfile) EXPECT_LT(fit.misfit, kConverged) << c.name;
  }
}

// With searchRounds 0 the fit returns its starting trial; that trial must
// agree bit for bit with the plain formulas (profileDensity on heightGrid and
// the plain term-model evaluator), here for several starting heights.
TEST_F(FitTest, StartingTrialMatchesPlainFormulasExactly) {
  world.config.searchRounds = 0;
  world.tables->plasmaModel = testing::richPlasmaModel();
  for (double hs0 : {12.0, 25.0, 40.0, 61.5, 95.0}) {
    world.tables->scaleHeightModel = testing::constantTensorModel(hs0, InputRanges::realistic);
    StationRecord in = typicalInputs(25.0);
    in.minute = 37;
    const FitResult fit = world.fit(in);
    const testing::ReferenceTrial ref = referenceTrial(*world.tables, world.config, in, 2.5 * hs0, 0.1);
    EXPECT_EQ(fit.hs, 2.5 * hs0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fit.tH), std::bit_cast<std::uint64_t>(ref.tH));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fit.nT), std::bit_cast<std::uint64_t>(ref.nT));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fit.hp), std::bit_cast<std::uint64_t>(ref.hp)) << hs0;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fit.misfit), std::bit_cast<std::uint64_t>(std::abs(ref.misfit))) << hs0;
  }
}

// Search cases on a coarse grid of trials: start Hs = 100, steps of 1 km,
// five steps each way.
class SearchTest : public FitTest {
 protected:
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
