// The search deciding passes from enclosures of runs of trials against the
// search with every trial exact: the same fit, every written field bit for
// bit, over random records and configurations (search step, steps, rounds,
// bottomside and transition ratios, peaks and TEC at and beyond their
// limits, TEC out of the profiles' reach). VPRF_RANGED_FITS sets the number
// of random fits (default 1500) for a longer run.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "fit_fixture.hpp"
#include "model/content_estimate.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::typicalInputs;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// "" when the two fits are the same bit for bit, else the first field that differs.
std::string difference(const FitResult& a, const FitResult& b) {
  const struct {
    const char* name;
    double a, b;
  } fields[] = {{"magneticLatitude", a.magneticLatitude, b.magneticLatitude},
                {"longitude", a.longitude, b.longitude},
                {"foF2", a.foF2, b.foF2},
                {"hmF2", a.hmF2, b.hmF2},
                {"hs", a.hs, b.hs},
                {"tH", a.tH, b.tH},
                {"nT", a.nT, b.nT},
                {"hp", a.hp, b.hp},
                {"tec", a.tec, b.tec},
                {"misfit", a.misfit, b.misfit},
                {"tecModel", a.tecModel, b.tecModel},
                {"ut", a.ut, b.ut}};
  for (const auto& f : fields) {
    if (bits(f.a) != bits(f.b)) return std::string(f.name) + " " + std::to_string(f.a) + " vs " + std::to_string(f.b);
  }
  if (a.status != b.status) return "status";
  if (a.converged != b.converged) return "converged";
  if (a.indicesMissing != b.indicesMissing) return "indicesMissing";
  return "";
}

class RangedSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!contentEstimateActive()) GTEST_SKIP() << "no content estimate on this processor";
  }
};

// Random fits: each configuration setting and input drawn over and beyond
// its usual range, the plasmasphere ratio constant or a rich term model,
// transition ratios that keep tH at its lower limit or let it follow Hs.
TEST_F(RangedSearchTest, RandomFitsMatchTheExactSearchBitForBit) {
  const char* requested = std::getenv("VPRF_RANGED_FITS");
  const int count = requested != nullptr ? std::atoi(requested) : 1500;
  std::mt19937_64 rng(36);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto logUniform = [&](double lo, double hi) { return lo * std::exp(std::log(hi / lo) * unit(rng)); };
  FitWorld worlds[4];
  const double transitionRatios[4] = {0.1, 0.5, 0.05, 0.3};
  for (int w = 0; w < 4; ++w) {
    worlds[w].tables = testing::ConstantModels{.scaleHeight = 40.0,
                                               .transitionRatio = transitionRatios[w],
                                               .plasmaRatio = 3.0,
                                               .magneticLatitude = 0.0,
                                               .longitudeSlope = 0.1,
                                               .latitudeSlope = 0.5,
                                               .inputRanges = testing::InputRanges::realistic}
                           .build();
    if (w >= 2) worlds[w].tables->plasmaModel = testing::richPlasmaModel();
  }
  std::uint64_t rangedTrials = 0, boundedTrials = 0, enclosures = 0;
  int differing = 0;
  for (int k = 0; k < count; ++k) {
    FitWorld& world = worlds[k % 4];
    FitConfig& config = world.config;
    config = FitConfig{};
    if (k % 3 != 0) {
      config.searchStep = k % 7 == 0 ? logUniform(1e-9, 1e-3) : logUniform(0.002, 5.0);
      config.searchStepsMax = static_cast<std::int32_t>(rng() % 70);
      config.searchRounds = static_cast<std::int32_t>(rng() % 25);
    }
    if (k % 5 == 1) config.bottomsideRatio = logUniform(0.2, 8.0);
    if (k % 5 == 2) config.transitionHeightRatio = 0.5 + 4.0 * unit(rng);
    if (k % 11 == 4) config.tecUnitFactor = 1e-16 * std::exp(6.0 * unit(rng) - 3.0);
    StationRecord in = typicalInputs();
    in.magneticLatitude = k % 3 == 1 ? -100.0 : -90.0 + 180.0 * unit(rng);
    in.latitude = -90.0 + 180.0 * unit(rng);
    in.longitude = 360.0 * unit(rng);
    const double peakLimits[][2] = {{1.0, 77.0}, {16.0, 990.0}, {0.5, 60.0}, {18.0, 1200.0}};
    if (k % 13 < 4) {  // peaks at and beyond their limits
      in.foF2 = peakLimits[k % 13][0];
      in.hmF2 = peakLimits[(k / 13) % 4][1];
    } else {
      in.foF2 = 1.5 + 14.0 * unit(rng);
      in.hmF2 = 150.0 + 500.0 * unit(rng);
    }
    switch (k % 9) {
      case 0: in.tec = logUniform(1e-6, 0.5); break;  // below any profile's content
      case 1: in.tec = logUniform(500.0, 1e6); break;  // above it
      case 2: in.tec = 0.0; break;
      default: in.tec = logUniform(1.0, 200.0);
    }
    in.month = 1 + static_cast<std::int32_t>(rng() % 12);
    in.hour = static_cast<std::int32_t>(rng() % 24);
    in.minute = static_cast<std::int32_t>(rng() % 60);

    const FitResult exact = fitTopsideWith(in, *world.tables, config, world.scratch, TrialPath::exact);
    trialCounts(world.scratch) = {};
    const FitResult bounded = fitTopsideWith(in, *world.tables, config, world.scratch, TrialPath::bounded);
    boundedTrials += trialCounts(world.scratch).trials;
    trialCounts(world.scratch) = {};
    const FitResult ranged = fitTopsideWith(in, *world.tables, config, world.scratch, TrialPath::ranged);
    rangedTrials += trialCounts(world.scratch).trials;
    enclosures += trialCounts(world.scratch).enclosures;
    const std::string differs = difference(ranged, exact);
    EXPECT_EQ(differs, "") << "fit " << k << ": step " << config.searchStep << " steps " << config.searchStepsMax
                           << " rounds " << config.searchRounds << " foF2 " << in.foF2 << " hmF2 " << in.hmF2
                           << " tec " << in.tec;
    EXPECT_EQ(difference(bounded, exact), "") << "fit " << k;
    if (!differs.empty() && ++differing > 10) break;
  }
  std::printf("%d fits: %llu trials one by one against %llu, %llu enclosures\n", count,
              static_cast<unsigned long long>(rangedTrials), static_cast<unsigned long long>(boundedTrials),
              static_cast<unsigned long long>(enclosures));
  // The runs must have spared most of the trials.
  EXPECT_LT(rangedTrials, boundedTrials / 3);
}

}  // namespace
}  // namespace vprf
