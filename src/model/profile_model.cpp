/*
 * Evaluates the two-layer Chapman profile and serves the fit's fixed height grid. The grid and a
 * table of search starts every 10 km are both built at compile time; gridIndexAbove and
 * gridIndexAtOrAbove begin at a table entry and step up from it. density checks its inputs,
 * derives nT once and writes one floored value per height.
 */
#include "model/profile_model.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace vprf {

namespace {

constexpr double kDensityFloor = 1e-71;  // electrons per cm^3, listed densities

// 85 km, then runs of equal steps up to 20000 km.
constexpr std::array<double, kHeightGridSize> buildHeightGrid() {
  struct Run {
    int from, to, step;
  };
  // The runs hold 82, 50, 50, 60, 50 and 51 heights, which with 85 km make the 344 slots. A
  // changed run must keep that total, and the static_assert below checks the top and index 83.
  constexpr Run runs[] = {{90, 495, 5},     {500, 990, 10},    {1000, 1980, 20},
                          {2000, 4950, 50}, {5000, 9900, 100}, {10000, 20000, 200}};
  std::array<double, kHeightGridSize> grid{};
  std::size_t k = 0;
  grid[k++] = 85.0;
  for (const Run& run : runs) {
    for (int h = run.from; h <= run.to; h += run.step) grid[k++] = h;
  }
  return grid;
}

constexpr std::array<double, kHeightGridSize> kHeightGrid = buildHeightGrid();
static_assert(kHeightGrid[kHeightGridSize - 1] == 20000.0 && kHeightGrid[83] == 500.0);

// The first grid position at or above each multiple of 10 km below the
// grid's top: from there a search steps up at most a few heights (the
// grid's spacing is at least 5 km).
constexpr double kCell = 10.0, kCellsTop = 20000.0;
constexpr std::size_t kCells = 2000;  // kCellsTop / kCell
constexpr std::array<std::uint16_t, kCells> buildCellStarts() {
  std::array<std::uint16_t, kCells> starts{};
  std::size_t k = 0;
  for (std::size_t j = 0; j < kCells; ++j) {
    while (k < kHeightGridSize && kHeightGrid[k] < static_cast<double>(j) * kCell) ++k;
    // starts[j] is the first index whose height is at least 10 j km; for example, j = 50 gives 83
    // (500 km).
    starts[j] = static_cast<std::uint16_t>(k);
  }
  return starts;
}
constexpr std::array<std::uint16_t, kCells> kCellStarts = buildCellStarts();

// A position at or below both answers for x (not NaN).
std::size_t gridSearchStart(double x) {
  if (x < 0.0) return 0;
  if (x >= kCellsTop) return kHeightGridSize - 1;
  // Every height before the start lies below 10 j <= x, so both answers are at or above it. For x
  // = 503 the start is 83 (500 km), and gridIndexAbove steps once, to 84 (510 km).
  return kCellStarts[static_cast<std::size_t>(x / kCell)];
}

}  // namespace

std::size_t gridIndexAbove(double x) {
  // With NaN this matches std::upper_bound giving the end, and gridIndexAtOrAbove's 0 matches
  // std::lower_bound giving the begin.
  if (std::isnan(x)) return kHeightGridSize;  // no height compares below NaN
  std::size_t k = gridSearchStart(x);
  while (k < kHeightGridSize && kHeightGrid[k] <= x) ++k;
  return k;
}

std::size_t gridIndexAtOrAbove(double x) {
  if (std::isnan(x)) return 0;
  std::size_t k = gridSearchStart(x);
  while (k < kHeightGridSize && kHeightGrid[k] < x) ++k;
  return k;
}

double chapmanShape(double h, double hm, double scaleHeight) {
  return chapmanShapeAt(h - hm, 0.5 * scaleHeight);
}

ProfileParameters makeProfileParameters(const ProfileShape& shape) {
  ProfileParameters p{shape, 0.0};
  // chapmanShape is 1 at h = hmF2, so nT equals nmF2 when tH = hmF2.
  p.nT = p.nmF2() * chapmanShape(shape.tH, shape.hmF2, shape.hs);
  return p;
}

ProfileParameters makeProfileParameters(double foF2, double hmF2, double hs, double tH, double hp) {
  return makeProfileParameters(ProfileShape{foF2, hmF2, hs, tH, hp});
}

double profileDensity(double h, const ProfileParameters& p, double bottomsideRatio) {
  // Both scale heights give shape 1 at hmF2, so switching there leaves the density continuous.
  const double hb = h < p.hmF2 ? bottomsideRatio * p.hs : p.hs;
  return p.nmF2() * chapmanShape(h, p.hmF2, hb) + p.nT * chapmanShape(h, p.tH, p.hp);
}

double flooredDensity(double h, const ProfileParameters& p, double bottomsideRatio) {
  const double n = profileDensity(h, p, bottomsideRatio);
  return n < kDensityFloor ? kDensityFloor : n;
}

const std::array<double, kHeightGridSize>& heightGrid() { return kHeightGrid; }

std::span<const double> printedHeights() { return std::span<const double>(heightGrid()).subspan(1); }

std::array<double, kHeightGridSize> trapezoidWeights() {
  const auto& h = heightGrid();
  std::array<double, kHeightGridSize> w{};
  // For example, w[0] = 90 - 85 = 5, w[82] = 500 - 490 = 10 and w[83] = 510 - 495 = 15.
  w[0] = h[1] - h[0];
  for (int i = 1; i < kHeightGridSize - 1; ++i) w[i] = h[i + 1] - h[i - 1];
  w[kHeightGridSize - 1] = h[kHeightGridSize - 1] - h[kHeightGridSize - 2];
  return w;
}

void density(const ProfileShape& shape, double bottomsideRatio, std::span<const double> heights,
             std::span<double> densities) {
  if (heights.size() != densities.size()) {
    throw std::invalid_argument("heights and densities differ in size");
  }
  // All inputs are checked before any density is written, so a throw leaves densities untouched.
  const std::pair<double, const char*> values[] = {
      {shape.foF2, "foF2"}, {shape.hmF2, "hmF2"}, {shape.hs, "hs"},
      {shape.tH, "tH"},     {shape.hp, "hp"},     {bottomsideRatio, "bottomside ratio"}};
  for (const auto& [value, name] : values) {
    if (!std::isfinite(value)) throw std::invalid_argument(std::string(name) + " is not finite");
  }
  for (const double h : heights) {
    if (!std::isfinite(h)) throw std::invalid_argument("a height is not finite");
  }
  // nT is derived once and shared by every height.
  const ProfileParameters parameters = makeProfileParameters(shape);
  for (std::size_t k = 0; k < heights.size(); ++k) {
    densities[k] = flooredDensity(heights[k], parameters, bottomsideRatio);
  }
}

}  // namespace vprf
