/*
 * Builds the density profile from the five fitted parameters and writes one formatted line per
 * printed height, recording the point count in the run configuration first.
 */
#include "program/printed_profile.hpp"

#include <span>

#include "model/profile_model.hpp"
#include "textio/format.hpp"

namespace vprf {

// printedHeights() is the fit's height grid without its first height, 85 km.
static_assert(kPrintHeightCount == kHeightGridSize - 1);

void printProfile(TextUnit& output, RunConfig& config, double foF2, double hmF2, double hs,
                  double tH, double hp) {
  // Parsed once, at the first call, and reused by every later call.
  static const Format layout = Format::parse("(I5,2(1H,,1P E12.5))");
  const std::span<const double> heights = printedHeights();
  config.profilePointCount = kPrintHeightCount;
  const ProfileParameters parameters = makeProfileParameters(foF2, hmF2, hs, tH, hp);
  for (int i = 1; i <= kPrintHeightCount; ++i) {
    // The index runs from 1 and the heights from 0: i = 1 prints heights[0], 90 km.
    const double h = heights[static_cast<std::size_t>(i - 1)];
    writeFormatted(output, layout,
                   {std::int32_t{i}, h, flooredDensity(h, parameters, config.fit.bottomsideRatio)});
  }
}

}  // namespace vprf
