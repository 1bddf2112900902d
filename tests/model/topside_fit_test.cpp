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

}  // namespace
}  // namespace vprf
