#pragma once
// The run's numeric configuration, its 32 text slots and the run mode digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vprf/fit.hpp>

namespace vprf {

class TextUnit;
class UnitTable;

struct RunConfig {
  // The values that change a fit: TEC unit factor, transition-height and
  // bottomside ratios, the search settings and the auxiliary mode from the
  // file; the solver from the command line or the library's caller.
  FitConfig fit;
  double weightOffset = 0.01;            // added to squared distance in map weights
  double weightExponent = 1.5;           // exponent of the map weights
  double soundingScale = 1.0;            // factor on the TEC of the sounding pass
  double soundingLayoutSwitch = 0.0;     // integer part < 0: layout A, else B
  double mapSwitch = 0.0;                // < 0: tables, else grid files / maps
  std::int32_t runMode = -1;
  double mapXMin = -30.0;
  double mapXMax = 50.0;
  double mapYMin = 30.0;
  double mapYMax = 72.5;
  std::int32_t coarseNx = 17;
  std::int32_t coarseNy = 18;
  std::int32_t fineNx = 81;
  std::int32_t fineNy = 86;
  std::array<double, 3> spareHeights{400.0, 20400.0, 800.0};
  std::int32_t profilePointCount = 1001;
};

// Slot numbers of the text fields.
enum TextSlot : int {
  configFileName = 1,
  jobListFileName = 2,
  cf5FileName = 3,
  parFileName = 4,
  reportFileName = 5,
  tabFileName = 6,
  soundingFormatA = 7,
  soundingFormatB = 8,
  recordFormat = 9,
  gridRowFormat = 10,
  cf4FileName = 11,
  sfkFileName = 12,
  cf3FileName = 13,
  latFileName = 14,
  tecFileName = 15,
  cf6FileName = 16,
  tecMapFileName = 17,
  jobOutputFileName = 18,
  jobInputFileName = 19,
  soundingFileName = 20,
  firstBannerLine = 21,
  lastBannerLine = 26,
  jobLine = 32,
};

// 32 text fields of exactly 128 characters, blank-padded, numbered 1 to 32.
class TextSlots {
 public:
  TextSlots();  // the built-in defaults
  const std::string& operator[](int slot) const { return slots_[slot - 1]; }
  // Stores the text cut or blank-padded to 128 characters.
  void set(int slot, std::string_view text);
  // The slot without trailing blanks (how a slot is used as a file name).
  std::string_view trimmed(int slot) const;

 private:
  std::array<std::string, 32> slots_;
};

// The decimal digits of a run mode: hundreds (printed profiles), tens (input
// kind), units (output kind). Truncation toward zero; units carries the sign.
struct RunMode {
  std::int32_t hundreds = 0;
  std::int32_t tens = 0;
  std::int32_t units = 0;
};
RunMode modeDigits(std::int32_t runMode);

struct LoadedConfig {
  std::int32_t runMode = 0;        // effective mode (0 when the file is absent)
  std::int32_t auxUnitsDigit = 0;  // dipConversion switch (0 when absent)
  // Line of the file (from 1) holding text slot 1; slot k is on the line
  // firstSlotLine + k - 1 (0 when the file is absent).
  std::size_t firstSlotLine = 0;
};

// Reads the configuration file named by slot 1, or reports it missing on the
// console and keeps the built-in values. Malformed or short files throw FatalError.
LoadedConfig loadRunConfig(UnitTable& units, RunConfig& config, TextSlots& slots);

// The text of a configuration file that readRunConfig reads back as `config`
// and `slots`: the numbers (reals with a point or an exponent, "1.0",
// "1e-16"; the two switches, the search counts and the modes as whole
// numbers), the map box (10 significant digits), the node counts, each of
// these three lines followed by its comment ("" for none), then the 32 text
// fields without their trailing blanks. No spare heights: the units digit
// 8 is not written this way.
std::string runConfigText(const RunConfig& config, const TextSlots& slots,
                          const std::array<std::string_view, 3>& comments);

// Reads the groups of a configuration file from an open unit: the numbers,
// the map box, the node counts, the 32 text fields and, for units digit 8,
// the spare heights. Malformed or short content throws FatalError.
LoadedConfig readRunConfig(TextUnit& file, RunConfig& config, TextSlots& slots);

}  // namespace vprf
