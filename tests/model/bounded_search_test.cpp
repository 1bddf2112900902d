// The search with bounded estimates against the search with every trial
// exact: the same fit, field by field and bit for bit, over random inputs
// and configurations and over cases built to sit on the search's decisions
// (misfits at 0.01, misfits of exactly or nearly zero, near-equal misfits).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "fit_fixture.hpp"
#include "model/content_estimate.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::typicalInputs;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

class BoundedSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!contentEstimateActive()) GTEST_SKIP() << "no content estimate on this processor";
  }

  // Fits `in` both ways and compares; returns the exact evaluations the
  // bounded search took.
  std::uint64_t expectSameFit(const StationRecord& in, const std::string& what) {
    const FitResult exact = fitTopsideWith(in, *world.tables, world.config, world.scratch, TrialPath::exact);
    trialCounts(world.scratch) = {};
    const FitResult bounded = fitTopsideWith(in, *world.tables, world.config, world.scratch, TrialPath::bounded);
    EXPECT_EQ(bounded.status, exact.status) << what;
    EXPECT_EQ(bits(bounded.hs), bits(exact.hs)) << what << " hs " << bounded.hs << " vs " << exact.hs;
    EXPECT_EQ(bits(bounded.tH), bits(exact.tH)) << what;
    EXPECT_EQ(bits(bounded.nT), bits(exact.nT)) << what;
    EXPECT_EQ(bits(bounded.hp), bits(exact.hp)) << what;
    EXPECT_EQ(bits(bounded.misfit), bits(exact.misfit)) << what << " misfit " << bounded.misfit << " vs "
                                                       << exact.misfit;
    ++fits;
    return trialCounts(world.scratch).exact;
  }

  // The modelled TEC of the trial at hs, as the exact trial computes it.
  double modelled(StationRecord in, double hs) {
    in.tec = 0.0;
    return testing::referenceTrial(*world.tables, world.config, in, hs, 0.1).misfit;
  }

  FitWorld world;
  int fits = 0;
};

TEST_F(BoundedSearchTest, RandomFitsMatchTheExactSearch) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const TermModel constantPlasma = world.tables->plasmaModel;
  const TermModel richPlasma = testing::richPlasmaModel();
  for (int k = 0; k < 300; ++k) {
    world.tables->plasmaModel = k % 2 == 0 ? constantPlasma : richPlasma;
    world.config = FitConfig{};
    if (k % 4 == 1) {
      world.config.searchStep = 0.01 + 2.0 * unit(rng);
      world.config.searchStepsMax = 1 + static_cast<std::int32_t>(rng() % 30);
      world.config.searchRounds = static_cast<std::int32_t>(rng() % 8);
    }
    if (k % 8 == 3) world.config.bottomsideRatio = 0.5 + 4.0 * unit(rng);
    if (k % 8 == 5) world.config.transitionHeightRatio = 0.5 + 4.0 * unit(rng);
    if (k % 16 == 7) world.config.tecUnitFactor = 1e-16 * std::exp(8.0 * unit(rng) - 4.0);
    StationRecord in = typicalInputs();
    in.magneticLatitude = k % 3 == 0 ? -100.0 : -90.0 + 180.0 * unit(rng);
    in.latitude = -90.0 + 180.0 * unit(rng);
    in.longitude = 360.0 * unit(rng);
    in.foF2 = k % 10 == 0 ? 20.0 * unit(rng) : 2.0 + 12.0 * unit(rng);   // sometimes beyond the limits
    in.hmF2 = k % 10 == 5 ? 1200.0 * unit(rng) : 150.0 + 400.0 * unit(rng);
    in.tec = k % 12 == 0 ? 1e4 * unit(rng) : 2.0 + 80.0 * unit(rng);
    in.month = 1 + static_cast<std::int32_t>(rng() % 12);
    in.hour = static_cast<std::int32_t>(rng() % 24);
    expectSameFit(in, "random fit " + std::to_string(k));
  }
}

// TEC values that put a trial's misfit at +-0.01, exactly at 0 or a few
// units of the last place beside it, and between two neighbouring trials
// (misfits of equal size and opposite sign): the start, trials of the first
// pass and of the second.
TEST_F(BoundedSearchTest, MisfitsOnTheDecisionThresholdsMatchTheExactSearch) {
  world.config.searchStep = 0.5;
  world.config.searchStepsMax = 8;
  world.config.searchRounds = 4;
  std::uint64_t exactEvaluations = 0;
  const StationRecord probe = typicalInputs();
  const double start = 100.0;  // the default tables' Hs0 times the bottomside ratio
  for (double hs : {start, start + 0.5, start - 2.0, start + 3.5, start - 0.25, start + 1.25}) {
    const double m = modelled(probe, hs), next = modelled(probe, hs - 0.5);
    for (double tec : {m - 0.01, m + 0.01, m, (m + next) / 2.0}) {
      for (int ulps = -3; ulps <= 3; ++ulps) {
        double shifted = tec;
        for (int u = 0; u < std::abs(ulps); ++u) shifted = std::nextafter(shifted, ulps < 0 ? 0.0 : 1e9);
        StationRecord in = probe;
        in.tec = shifted;
        exactEvaluations += expectSameFit(in, "trial " + std::to_string(hs) + " tec " + std::to_string(tec) +
                                                  " ulps " + std::to_string(ulps));
      }
    }
  }
  // The cases must have left decisions to exact trials beyond each fit's
  // final one.
  EXPECT_GT(exactEvaluations, 2u * static_cast<std::uint64_t>(fits));
}

// Steps so small that neighbouring misfits differ by less than the bound:
// nearly every comparison of sizes goes to exact trials.
TEST_F(BoundedSearchTest, NearlyEqualMisfitsMatchTheExactSearch) {
  world.config.searchStepsMax = 6;
  world.config.searchRounds = 3;
  std::uint64_t exactEvaluations = 0;
  for (double step : {1e-9, 1e-7, 1e-5}) {
    world.config.searchStep = step;
    for (double tec : {5.0, 20.0, 60.0}) {
      exactEvaluations += expectSameFit(typicalInputs(tec), "step " + std::to_string(step));
    }
  }
  EXPECT_GT(exactEvaluations, 3u * static_cast<std::uint64_t>(fits));
}

}  // namespace
}  // namespace vprf
