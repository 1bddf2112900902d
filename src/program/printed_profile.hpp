#pragma once
// The full density profile listed under a record's output line.
#include "common/run_config.hpp"

namespace vprf {

class TextUnit;

inline constexpr int kPrintHeightCount = 343;

// Writes the 343 lines "(I5,2(1H,,1P E12.5))" (index, height, density floored
// at 1e-71) and sets profilePointCount to 343. The heights, km, are
// printedHeights(): 90, then 95..495 step 5, 500..990 step 10, 1000..1980
// step 20, 2000..4950 step 50, 5000..9900 step 100, 10000..20000 step 200.
void printProfile(TextUnit& output, RunConfig& config, double foF2, double hmF2, double hs,
                  double tH, double hp);

}  // namespace vprf
