#pragma once
// One-dimensional cubic splines in second-derivative form, and the two-pass
// regridding that carries a map layer from the coarse grid to the fine grid
// (first along x, then along y).
//
// Arrays are passed as spans whose element 0 is entry 1 of the 1-based
// numbering used in the comments.
#include <array>
#include <span>

#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"

namespace vprf {

// Solves the tridiagonal system a(i) s(i-1) + b(i) s(i) + c(i) s(i+1) = d(i),
// i = 1..n, by elimination without pivoting (a(1) and c(n) are never read).
// p and q are scratch of n entries. s may share storage with d, p with a and
// q with c: every entry is read before it is overwritten. A zero pivot is not
// tested for and gives infinities or NaNs.
void solveTridiagonal(int n, std::span<double> s, std::span<const double> b,
                      std::span<const double> c, std::span<const double> a,
                      std::span<const double> d, std::span<double> p, std::span<double> q);

// Prepares the spline through (x(i), y(i)), i = 1..n, x ascending, in the
// work array w of 4n entries: on return w(1..n) holds the second derivatives
// at the knots and w(n+1..2n) the knot values; w(2n+1..4n) is scratch.
// End conditions: 0 or below natural (zero second derivative at both ends);
// 1 or above parabolic (the end second derivatives are those of the parabola
// through the three end points). With fewer than 3 knots no parabola can be
// formed and the natural ends are used.
void splineSetup(int n, std::span<const double> x, std::span<const double> y, std::span<double> w,
                 int endCondition);

// Value at t of the spline prepared by splineSetup (n >= 2; for n < 2 the
// single knot value, NaN for none). Outside [x(1), x(n)] the cubic of the end interval is
// extended; at a knot the result is that knot's value.
double splineValue(double t, std::span<const double> x, std::span<const double> w, int n);

// Working storage of regridBySplines, allocated once by the caller.
struct RegridWork {
  GridArray intermediate;                    // fineNx x coarseNy values after the x pass
  std::array<double, kMaxNodes> values{};    // values at those knots
  std::array<double, 4 * kMaxNodes> spline{};  // splineSetup work array
};

// Carries a layer from the coarse grid (coarseNx x coarseNy nodes on
// xCoarse, yCoarse) to the fine grid (fineNx x fineNy nodes on xFine, yFine):
// splines along x for each coarse row, then splines along y for each fine
// column, both with the given end condition. Node counts must lie in 2..101.
void regridBySplines(int endCondition, const RunConfig& config, const MapGeometry& geometry,
                     const GridArray& coarse, GridArray& fine, RegridWork& work);

}  // namespace vprf
