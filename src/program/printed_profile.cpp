#include "program/printed_profile.hpp"

#include <algorithm>

#include "model/profile_model.hpp"
#include "textio/format.hpp"

namespace vprf {

namespace {

// The fit's height grid without its first height, 85 km.
std::array<double, kPrintHeightCount> buildPrintHeights() {
  static_assert(kPrintHeightCount == kHeightGridSize - 1);
  std::array<double, kPrintHeightCount> heights{};
  std::copy(heightGrid().begin() + 1, heightGrid().end(), heights.begin());
  return heights;
}

}  // namespace

const std::array<double, kPrintHeightCount>& printHeights() {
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
    writeFormatted(output, layout,
                   {std::int32_t{i}, h, flooredDensity(h, parameters, config.fit.bottomsideRatio)});
  }
}

}  // namespace vprf
