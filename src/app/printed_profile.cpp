/*
 * Writes one vertical density profile as a table at fixed print heights. printHeights builds the
 * height list once: 90 km, then runs whose step widens with height, up to 20000 km. printProfile
 * evaluates profileDensity at each height from the five profile parameters and the run's
 * bottomside ratio. It writes the index, height and density of each point in a fixed layout and
 * records the point count in the configuration.
 */
#include "app/printed_profile.hpp"

#include "model/profile_model.hpp"
#include "textio/format.hpp"

namespace vprf {

namespace {

constexpr double kDensityFloor = 1e-71;

std::array<double, kPrintHeightCount> buildPrintHeights() {
  struct Run {
    int from, to, step;
  };
  // Counting both ends of each run, the runs give 81 + 50 + 50 + 60 + 50 + 51 heights, which with
  // 90 km fills exactly 343 entries.
  constexpr Run runs[] = {{95, 495, 5},     {500, 990, 10},    {1000, 1980, 20},
                          {2000, 4950, 50}, {5000, 9900, 100}, {10000, 20000, 200}};
  std::array<double, kPrintHeightCount> heights{};
  std::size_t count = 0;
  heights[count++] = 90.0;
  for (const Run& run : runs) {
    for (int h = run.from; h <= run.to; h += run.step) heights[count++] = h;
  }
  return heights;
}

}  // namespace

const std::array<double, kPrintHeightCount>& printHeights() {
  // Built on the first call and shared by every later one.
  static const std::array<double, kPrintHeightCount> heights = buildPrintHeights();
  return heights;
}

void printProfile(TextUnit& output, RunConfig& config, double foF2, double hmF2, double hs,
                  double tH, double hp) {
  static const Format layout = Format::parse("(I5,2(1H,,1P E12.5))");
  const auto& heights = printHeights();
  config.profilePointCount = kPrintHeightCount;
  const ProfileParameters parameters = makeProfileParameters(foF2, hmF2, hs, tH, hp);
  for (int i = 1; i <= kPrintHeightCount; ++i) {
    const double h = heights[static_cast<std::size_t>(i - 1)];
    double density = profileDensity(h, parameters, config.bottomsideRatio);
    // Densities below the floor are raised to it, so tiny or negative values print as 1.00000E-71.
    if (density < kDensityFloor) density = kDensityFloor;
    writeFormatted(output, layout, {std::int32_t{i}, h, density});
  }
}

}  // namespace vprf
