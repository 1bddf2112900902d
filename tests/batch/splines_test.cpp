// Cubic splines: reproduction of lines and parabolas, knot values, the end
// interval cubic outside the knots, and the two-pass regridding.
#include "batch/splines.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace vprf {
namespace {

// Uneven knots so that no symmetry hides a wrong difference.
const std::vector<double> kKnots{-3.0, -1.5, 0.0, 0.5, 2.0, 4.5, 5.0};

struct Spline {
  std::vector<double> x, w;
  int n() const { return static_cast<int>(x.size()); }
  double operator()(double t) const { return splineValue(t, x, w, n()); }
  double secondDerivative(int k) const { return w[static_cast<std::size_t>(k - 1)]; }
};

template <class F>
Spline makeSpline(const std::vector<double>& x, F f, int endCondition) {
  std::vector<double> y;
  for (double xi : x) y.push_back(f(xi));
  Spline s{x, std::vector<double>(4 * x.size(), -7.0)};
  splineSetup(s.n(), x, y, s.w, endCondition);
  return s;
}

TEST(SplineSetup, NaturalEndsReproduceALine) {
  auto line = [](double x) { return 1.25 - 0.75 * x; };
  const Spline s = makeSpline(kKnots, line, 0);
  for (int k = 1; k <= s.n(); ++k) EXPECT_NEAR(s.secondDerivative(k), 0.0, 1e-14) << k;
  for (double t : {-5.0, -3.0, -2.2, 0.1, 3.3, 5.0, 7.5}) EXPECT_NEAR(s(t), line(t), 1e-13) << t;
}

TEST(SplineSetup, ParabolicEndsReproduceAParabola) {
  // Every code of 1 or more gives the parabolic ends.
  auto parabola = [](double x) { return 0.8 * x * x - 1.5 * x + 2.0; };
  for (int endCondition : {1, 2, 7}) {
    const Spline s = makeSpline(kKnots, parabola, endCondition);
    for (int k = 1; k <= s.n(); ++k) EXPECT_NEAR(s.secondDerivative(k), 1.6, 1e-12) << k;
    // Including below x(1) and above x(n), where the end cubics are extended.
    for (double t : {-6.0, -3.0, -0.7, 1.1, 4.9, 8.0}) EXPECT_NEAR(s(t), parabola(t), 1e-11) << t;
  }
}

TEST(SplineSetup, NaturalEndsDoNotReproduceAParabola) {
  auto parabola = [](double x) { return 0.8 * x * x; };
  for (int endCondition : {0, -3}) {
    const Spline s = makeSpline(kKnots, parabola, endCondition);
    EXPECT_EQ(s.secondDerivative(1), 0.0);
    EXPECT_EQ(s.secondDerivative(s.n()), 0.0);
    EXPECT_GT(std::abs(s(-2.2) - parabola(-2.2)), 1e-3);
  }
}

TEST(SplineSetup, TwoKnotsFallBackToTheStraightLine) {
  const Spline s = makeSpline({1.0, 3.0}, [](double x) { return 2.0 * x; }, 1);
  EXPECT_EQ(s.secondDerivative(1), 0.0);
  EXPECT_EQ(s.secondDerivative(2), 0.0);
  EXPECT_DOUBLE_EQ(s(2.5), 5.0);
  EXPECT_DOUBLE_EQ(s(-1.0), -2.0);
}

TEST(SplineValue, ReturnsKnotValuesExactly) {
  // Data with curvature; interior knots are found by bisection.
  auto f = [](double x) { return std::sin(x) + 0.1 * x * x * x; };
  for (int endCondition : {0, 1}) {
    const Spline s = makeSpline(kKnots, f, endCondition);
    for (double xk : kKnots) EXPECT_EQ(s(xk), f(xk)) << xk;
  }
}

TEST(SplineValue, BelowTheFirstKnotUsesTheFirstIntervalCubic) {
  // Natural spline through curved data: the cubic of [x(1), x(2)] has a
  // known closed form in terms of M(2).
  const std::vector<double> x{0.0, 1.0, 2.0};
  const std::vector<double> y{0.0, 1.0, 0.0};
  Spline s{x, std::vector<double>(12)};
  splineSetup(3, x, y, s.w, 0);
  // Symmetric tent: M(2) = 6 * (-1 - 1) / (2 * 2) = -3.
  EXPECT_DOUBLE_EQ(s.secondDerivative(2), -3.0);
  // On [0, 1]: S(t) = t + (-3) (t^3 - t) / 6 = t - (t^3 - t) / 2.
  for (double t : {-1.0, -0.25}) EXPECT_NEAR(s(t), t - (t * t * t - t) / 2.0, 1e-14) << t;
}

TEST(SplineValue, UndefinedPositionOrKnotsGiveNaNAndEndTheSearch) {
  // A NaN compares neither way in the bisection; the search must still end.
  const double nan = std::nan("");
  const Spline s = makeSpline(kKnots, [](double x) { return x * x; }, 0);
  EXPECT_TRUE(std::isnan(s(nan)));
  // A map box edge of NaN makes every node NaN; one NaN knot met by the
  // bisection is enough to stall it.
  std::vector<double> x = kKnots;
  x[3] = nan;
  auto square = [](double v) { return v * v; };
  EXPECT_TRUE(std::isnan(makeSpline(x, square, 0)(0.7)));
  EXPECT_TRUE(std::isnan(makeSpline(std::vector<double>(7, nan), square, 1)(0.7)));
}

TEST(SolveTridiagonal, SolvesAKnownSystemAndASingleRow) {
  // 2 s1 + s2 = 4, s1 + 3 s2 + s3 = 10, s2 + 2 s3 = 8 has the solution (1, 2, 3);
  // the unused a(1) and c(3) hold junk.
  const std::array<double, 3> b{2.0, 3.0, 2.0}, c{1.0, 1.0, 99.0}, a{99.0, 1.0, 1.0}, d{4.0, 10.0, 8.0};
  std::array<double, 3> s{}, p{}, q{};
  solveTridiagonal(3, s, b, c, a, d, p, q);
  EXPECT_DOUBLE_EQ(s[0], 1.0);
  EXPECT_DOUBLE_EQ(s[1], 2.0);
  EXPECT_DOUBLE_EQ(s[2], 3.0);

  const std::array<double, 1> b1{4.0}, c1{5.0}, a1{6.0}, d1{2.0};
  std::array<double, 1> s1{}, p1{}, q1{};
  solveTridiagonal(1, s1, b1, c1, a1, d1, p1, q1);
  EXPECT_EQ(s1[0], 0.5);
}

// Evenly spaced axis of n nodes over [lo, hi].
void fillAxis(std::array<double, kMaxNodes>& axis, int n, double lo, double hi) {
  for (int k = 0; k < n; ++k) axis[static_cast<std::size_t>(k)] = lo + k * (hi - lo) / (n - 1);
}

TEST(RegridBySplines, CarriesSmoothSurfacesToTheFineGrid) {
  RunConfig config;  // 17 x 18 coarse, 81 x 86 fine over the default box
  MapGeometry geometry;
  fillAxis(geometry.xCoarse, config.coarseNx, config.mapXMin, config.mapXMax);
  fillAxis(geometry.yCoarse, config.coarseNy, config.mapYMin, config.mapYMax);
  fillAxis(geometry.xFine, config.fineNx, config.mapXMin, config.mapXMax);
  fillAxis(geometry.yFine, config.fineNy, config.mapYMin, config.mapYMax);

  struct Case {
    int endCondition;
    double (*surface)(double, double);
  };
  const Case cases[] = {
      {0, [](double x, double y) { return 3.0 + 0.2 * x - 0.1 * y; }},
      {1, [](double x, double y) { return 0.01 * x * x - 0.02 * y * y + 0.5 * x + 7.0; }},
  };
  GridArray coarse, fine;
  RegridWork work;
  for (const Case& c : cases) {
    for (int i = 1; i <= config.coarseNx; ++i)
      for (int j = 1; j <= config.coarseNy; ++j)
        coarse(i, j) = c.surface(geometry.xCoarse[i - 1], geometry.yCoarse[j - 1]);
    regridBySplines(c.endCondition, config, geometry, coarse, fine, work);
    for (int i = 1; i <= config.fineNx; ++i)
      for (int j = 1; j <= config.fineNy; ++j)
        ASSERT_NEAR(fine(i, j), c.surface(geometry.xFine[i - 1], geometry.yFine[j - 1]), 1e-10)
            << c.endCondition << " " << i << " " << j;
  }
}

}  // namespace
}  // namespace vprf
