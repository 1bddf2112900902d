#pragma once
// The sounding-table pass: each point observation of electron density in the
// job's sounding file is compared with the model taken from the fine maps or
// from the nearest station, and written again with the model density, the
// decimal log ratio, the relative difference and the six profile parameters.
#include <cstdint>
#include <span>

#include "common/one_based.hpp"
#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"
#include "batch/record_point_profilers.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

class UnitTable;

// The reals of a sounding record, numbered from 1 as the layout counts them;
// the computed values are stored at the layout's numbers. The record's
// integers (year, month, day, hour, minute, second, millisecond; layout B
// reads the first six) are a DateStamp.
using SoundingValues = OneBased<double, 30>;

// One record layout of a sounding file: how many numbers a record holds,
// which value numbers hold the inputs and the computed results, and which
// text slot holds the output layout.
struct SoundingLayout {
  std::int32_t integerCount;
  std::int32_t realCount;
  std::int32_t latitude;            // degrees north
  std::int32_t longitude;           // degrees east
  std::int32_t height;              // km
  std::int32_t observed;            // electrons per cm^3
  std::int32_t model;               // computed, electrons per cm^3
  std::int32_t logRatio;            // computed, log10(observed / model)
  std::int32_t relativeDifference;  // computed, 50 (o - m) / (m + o)
  bool secondCounts;  // second and millisecond enter the time (else only written back)
  int formatSlot;
};

inline constexpr SoundingLayout kSoundingLayoutA{7, 7, 1, 2, 3, 5, 8, 9, 10, true, soundingFormatA};
inline constexpr SoundingLayout kSoundingLayoutB{6, 16, 1, 5, 9, 13, 17, 18, 19, false,
                                                 soundingFormatB};

// Layout A when the integer part (truncated toward zero) of
// soundingLayoutSwitch is below 0, else layout B.
const SoundingLayout& soundingLayout(double soundingLayoutSwitch);
// True when the integer part (truncated toward zero) of mapSwitch is 0 or
// more: the parameters come from the maps, else from the station table
// (so -0.5 uses the maps).
bool soundingUsesMaps(double mapSwitch);

// Runs the pass over the sounding file named by slot 20 (opened on unit 14)
// and writes on unit 10; returns the number of soundings written.
// A missing file is reported on the console ("name NOT EXISTS ") and gives 0.
// With the station source and an empty table the console shows
// " No station table for the soundings" and no record is processed.
// Records that cannot be read or carry an invalid date or time are skipped.
// With hundredsDigit >= 1 every sounding line is followed by its 345-line
// profile listing. The output layout (slot 7 or 8) is parsed at its first use;
// a malformed one throws FatalError. lastStamp is left holding the last
// sounding's date and time as its fits used it (second and millisecond 0 in
// layout B), which the run keeps after the job; `fits` counts the soundings
// written and those whose fit did not converge. The soundings are modelled side by side, one per
// scratch in `scratches` (at least one), and written in file order with the
// out-of-range lines of their fits, so nothing depends on the number of
// scratches.
std::int32_t runSoundingPass(UnitTable& units, const TextSlots& slots, const RunConfig& config,
                             std::int32_t hundredsDigit, const BatchTable& table,
                             const MapGeometry& geometry, const MapLayers& layers,
                             const ModelTables& tables, std::span<FitWorkspace> scratches,
                             DateStamp& lastStamp, FitTally& fits);

}  // namespace vprf
