/*
 * Builds cubic splines in second-derivative form and uses them to carry a map layer from the
 * coarse grid to the fine grid. splineSetup fills the tridiagonal system for the knot second
 * derivatives inside its work array, solves it in place with solveTridiagonal, then stores the
 * knot values beside them. splineValue reads both halves of that array, so setup must come before
 * evaluation on the same array. regridBySplines runs this for each coarse row along x, then for
 * each fine column along y.
 */
#include "batch/splines.hpp"

#include <cstddef>
#include <limits>

namespace vprf {

namespace {

std::size_t at(int k) { return static_cast<std::size_t>(k - 1); }  // 1-based entry k

// Second derivative of the parabola through three points (x1 < x2 < x3).
double parabolaCurvature(double x1, double x2, double x3, double y1, double y2, double y3) {
  // The difference of the two chord slopes is divided by half the outer span: for y = x^2 at 0, 1,
  // 2 this gives (3 - 1) / 1 = 2.
  return ((y3 - y2) / (x3 - x2) - (y2 - y1) / (x2 - x1)) / (0.5 * (x3 - x1));
}

}  // namespace

void solveTridiagonal(int n, std::span<double> s, std::span<const double> b,
                      std::span<const double> c, std::span<const double> a,
                      std::span<const double> d, std::span<double> p, std::span<double> q) {
  if (n < 1) return;
  // The forward sweep keeps s(i) = q(i) s(i+1) + p(i); the first row has no a term.
  p[0] = d[0] / b[0];
  q[0] = -(c[0] / b[0]);
  for (int i = 2; i <= n; ++i) {
    const double r = 1.0 / (b[at(i)] + a[at(i)] * q[at(i - 1)]);
    p[at(i)] = (d[at(i)] - a[at(i)] * p[at(i - 1)]) * r;
    q[at(i)] = -(r * c[at(i)]);
  }
  // There is no s(n+1), so s(n) = p(n) and q(n) is never used.
  s[at(n)] = p[at(n)];
  for (int i = n - 1; i >= 1; --i) s[at(i)] = q[at(i)] * s[at(i + 1)] + p[at(i)];
}

void splineSetup(int n, std::span<const double> x, std::span<const double> y, std::span<double> w,
                 int endCondition) {
  if (n < 1) return;
  const auto size = static_cast<std::size_t>(n);
  // Right sides, diagonal, upper and lower diagonal, in this order, n each.
  const std::span<double> rhs = w.subspan(0, size);
  const std::span<double> diag = w.subspan(size, size);
  const std::span<double> upper = w.subspan(2 * size, size);
  const std::span<double> lower = w.subspan(3 * size, size);

  // Interior rows read h(i-1) M(i-1) + 2 (h(i-1) + h(i)) M(i) + h(i) M(i+1) = 6 times the slope
  // change, where M is the second derivative and h(i) = x(i+1) - x(i).
  for (int i = 2; i <= n - 1; ++i) {
    lower[at(i)] = x[at(i)] - x[at(i - 1)];
    diag[at(i)] = 2.0 * (x[at(i + 1)] - x[at(i - 1)]);
    upper[at(i)] = x[at(i + 1)] - x[at(i)];
    rhs[at(i)] = 6.0 * ((y[at(i + 1)] - y[at(i)]) / (x[at(i + 1)] - x[at(i)]) -
                        (y[at(i)] - y[at(i - 1)]) / (x[at(i)] - x[at(i - 1)]));
  }
  // The end rows reduce to M = rhs, so each end second derivative is set directly by the rhs
  // chosen next.
  for (int end : {1, n}) {
    diag[at(end)] = 1.0;
    upper[at(end)] = 0.0;
    lower[at(end)] = 0.0;
  }
  // With n = 2 there is no interior row, both ends take M = 0 and the spline is the straight
  // chord.
  if (endCondition >= 1 && n >= 3) {
    rhs[0] = parabolaCurvature(x[0], x[1], x[2], y[0], y[1], y[2]);
    rhs[at(n)] = parabolaCurvature(x[at(n - 2)], x[at(n - 1)], x[at(n)], y[at(n - 2)],
                                   y[at(n - 1)], y[at(n)]);
  } else {
    rhs[0] = 0.0;
    rhs[at(n)] = 0.0;
  }
  // In place: the solution overwrites the right sides, the elimination
  // factors overwrite the lower and upper diagonals.
  solveTridiagonal(n, rhs, diag, upper, lower, rhs, lower, upper);
  // Knot values fill entries n + 1..2n, where splineValue reads yLo and yHi.
  for (int i = 1; i <= n; ++i) diag[at(i)] = y[at(i)];
}

double splineValue(double t, std::span<const double> x, std::span<const double> w, int n) {
  // A single knot keeps its value at entry n + 1 = 2, that is w[1].
  if (n < 2) return n == 1 ? w[1] : std::numeric_limits<double>::quiet_NaN();
  int klo = 1;
  // Beyond either end the end interval is used, so its cubic extrapolates.
  if (t <= x[0]) {
    klo = 1;
  } else if (t >= x[at(n)]) {
    klo = n - 1;
  } else {
    // The search keeps x(lo) <= t < x(hi) until mid == lo. For knots 1..5 and t = 3.5: mid 3 gives
    // lo 3, mid 4 gives hi 4, then mid 3 equals lo, so klo is 3.
    int lo = 1;
    int hi = n;
    for (;;) {
      const int mid = (lo + hi) / 2;
      if (mid == lo) {
        klo = lo;
        break;
      }
      if (x[at(mid)] > t) {
        hi = mid;
      } else if (x[at(mid)] < t) {
        lo = mid;
      } else if (x[at(mid)] == t) {
        klo = mid;
        break;
      } else {
        // A NaN knot or t compares neither way and would never narrow the
        // interval: the value is undefined whichever interval is taken.
        klo = lo;
        break;
      }
    }
  }
  const double h = x[at(klo + 1)] - x[at(klo)];
  const double a = (t - x[at(klo)]) / h;
  const double yLo = w[at(n + klo)];
  const double yHi = w[at(n + klo + 1)];
  const double mLo = w[at(klo)];
  const double mHi = w[at(klo + 1)];
  // Linear interpolation plus a curvature term; at a = 0 it gives yLo and at a = 1 it gives yHi,
  // matching the knot values.
  return a * yHi + (1.0 - a) * yLo + h * h * a * (1.0 - a) * ((a - 2.0) * mLo - (1.0 + a) * mHi) / 6.0;
}

void regridBySplines(int endCondition, const RunConfig& config, const MapGeometry& geometry,
                     const GridArray& coarse, GridArray& fine, RegridWork& work) {
  const std::span<const double> xCoarse(geometry.xCoarse);
  const std::span<const double> yCoarse(geometry.yCoarse);
  // The x pass splines each coarse row j and samples it at every fine x, filling intermediate(k,
  // j).
  for (int j = 1; j <= config.coarseNy; ++j) {
    for (int i = 1; i <= config.coarseNx; ++i) work.values[at(i)] = coarse(i, j);
    splineSetup(config.coarseNx, xCoarse, work.values, work.spline, endCondition);
    for (int k = 1; k <= config.fineNx; ++k)
      work.intermediate(k, j) = splineValue(geometry.xFine[at(k)], xCoarse, work.spline, config.coarseNx);
  }
  // The y pass splines column k of the intermediate grid over the coarse y knots; values and
  // spline are reused, so each setup overwrites the one before.
  for (int k = 1; k <= config.fineNx; ++k) {
    for (int j = 1; j <= config.coarseNy; ++j) work.values[at(j)] = work.intermediate(k, j);
    splineSetup(config.coarseNy, yCoarse, work.values, work.spline, endCondition);
    for (int m = 1; m <= config.fineNy; ++m)
      fine(k, m) = splineValue(geometry.yFine[at(m)], yCoarse, work.spline, config.coarseNy);
  }
}

}  // namespace vprf
