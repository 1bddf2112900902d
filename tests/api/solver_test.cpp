// The library's choice of solver: the search by default, the root solver on
// request (in FitConfig or through withSolver), the same results on one
// thread and on several, and the modelled TEC and convergence of each fit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <vprf/models.hpp>

namespace vprf::testing {
namespace {

const std::filesystem::path kDemo = std::filesystem::path(VPRF_SOURCE_DIR) / "demo";

// Records over the day and the globe, TEC from slab thicknesses of 200-450 km.
std::vector<StationRecord> records(std::size_t count) {
  std::mt19937 engine(22u);
  auto draw = [&](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(engine()) / 4294967296.0);
  };
  std::vector<StationRecord> result(count);
  for (StationRecord& r : result) {
    r.year = 2017;
    r.month = 3;
    r.day = 15 + static_cast<int>(draw(0, 3));
    r.hour = static_cast<int>(draw(0, 24));
    r.minute = static_cast<int>(draw(0, 60));
    r.latitude = draw(-60, 70);
    r.longitude = draw(-180, 180);
    r.foF2 = draw(2.5, 8.0);
    r.hmF2 = draw(230, 330);
    r.tec = 1.24e-3 * r.foF2 * r.foF2 * draw(200, 450);
  }
  return result;
}

bool sameBits(const std::vector<FitResult>& a, const std::vector<FitResult>& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    const double x[] = {a[k].hs, a[k].tH, a[k].nT, a[k].hp, a[k].misfit, a[k].tecModel};
    const double y[] = {b[k].hs, b[k].tH, b[k].nT, b[k].hp, b[k].misfit, b[k].tecModel};
    if (std::memcmp(x, y, sizeof x) != 0 || a[k].converged != b[k].converged) return false;
  }
  return true;
}

TEST(LibrarySolver, RootSolverOnOneThreadAndOnSeveralAndBesideTheSearch) {
  const std::vector<StationRecord> input = records(300);
  const Models search = Models::load(kDemo);
  FitConfig rootConfig;
  rootConfig.solver = Solver::root;
  const Models root = Models::load(kDemo, rootConfig);
  EXPECT_EQ(search.config().solver, Solver::search);
  EXPECT_EQ(search.withSolver(Solver::root).config().solver, Solver::root);

  std::vector<FitResult> searched(input.size()), single(input.size()), several(input.size()),
      derived(input.size());
  search.fit(input, searched, 2);
  root.fit(input, single, 1);
  root.fit(input, several, 2);
  search.withSolver(Solver::root).fit(input, derived, 2);
  EXPECT_TRUE(sameBits(single, several));
  EXPECT_TRUE(sameBits(single, derived));

  // Converged: the misfit below 0.01 with tH and Hp within the profile. The
  // root solver holds every TEC, some with Hp above the profile's top.
  std::size_t searchConverged = 0, rootConverged = 0, rootOutside = 0;
  for (std::size_t k = 0; k < input.size(); ++k) {
    for (const FitResult* r : {&searched[k], &single[k]}) {
      EXPECT_EQ(r->misfit, std::abs(r->tecModel - r->tec)) << k;
      const bool inside = r->tH >= 85.0 && r->tH <= 20000.0 && r->hp <= 20000.0;
      EXPECT_EQ(r->converged, r->misfit < 0.01 && inside) << k;
      EXPECT_EQ((r->flags & kOutsideProfile) != 0, !inside) << k;
    }
    searchConverged += searched[k].converged;
    rootConverged += single[k].converged;
    rootOutside += (single[k].flags & kOutsideProfile) != 0 ? 1 : 0;
    EXPECT_LT(single[k].misfit, 0.01) << k;
  }
  EXPECT_EQ(rootConverged + rootOutside, input.size());
  EXPECT_LT(searchConverged, input.size() * 3 / 4);
}

}  // namespace
}  // namespace vprf::testing
