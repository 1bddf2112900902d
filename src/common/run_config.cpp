/*
 * Reads and writes the run's configuration. readRunConfig fills a RunConfig and 32 blank-padded
 * text slots from fixed groups: thirteen numbers, the map box, the node counts, then one line per
 * slot. runConfigText writes the same groups in the same order so they read back unchanged.
 * loadRunConfig opens the file named by slot 1 on unit 11, or keeps the built-in values when it is
 * missing. The run mode's units digit decides whether a fifth group, the spare heights, follows
 * the slots.
 */
#include "common/run_config.hpp"

#include <cstdio>
#include <string>

#include "common/version.hpp"
#include "textio/format.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

constexpr int kConfigUnit = 11;

// Cuts the text to kTextWidth characters first, then pads it with blanks, so every slot has
// exactly that length.
std::string padded(std::string_view text) {
  std::string slot(text.substr(0, kTextWidth));
  slot.resize(kTextWidth, ' ');
  return slot;
}

// A real as a configuration file holds it: the shortest of %g, with ".0"
// where that would read as a whole number ("1.0", "2.5", "1e-16").
std::string realText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  std::string s = text;
  // A %g result with no point, no exponent and none of the letters of nan or inf reads as a whole
  // number, so it gets ".0": 1 becomes "1.0", while 2.5 stays "2.5".
  if (s.find_first_of(".eEni") == std::string::npos) s += ".0";
  return s;
}

// Plain %g with no point added, for the two switches that are stored as doubles but written as
// whole numbers.
std::string wholeText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::string runConfigText(const RunConfig& c, const TextSlots& slots,
                          const std::array<std::string_view, 3>& comments) {
  const FitConfig& f = c.fit;
  // The thirteen values must keep exactly the order of the first readList in readRunConfig, field
  // by field, or they would be read back into the wrong members.
  std::string text = realText(f.tecUnitFactor) + " " + realText(f.transitionHeightRatio) + " " +
                     realText(f.bottomsideRatio) + " " + realText(f.searchStep) + " " +
                     realText(c.weightOffset) + " " + realText(c.weightExponent) + " " +
                     realText(c.soundingScale) + " " + wholeText(c.soundingLayoutSwitch) + " " +
                     wholeText(c.mapSwitch) + " " + std::to_string(f.searchStepsMax) + " " +
                     std::to_string(f.searchRounds) + " " + std::to_string(c.runMode) + " " +
                     std::to_string(f.auxMode);
  // The comment is appended straight after the last number with no separator added.
  text += std::string(comments[0]) + "\n";
  char box[120];
  // %.10g keeps ten significant digits and drops trailing zeros, so -30 prints as "-30" and 72.5
  // as "72.5".
  std::snprintf(box, sizeof box, "%.10g %.10g %.10g %.10g", c.mapXMin, c.mapXMax, c.mapYMin, c.mapYMax);
  text += box + std::string(comments[1]) + "\n";
  text += std::to_string(c.coarseNx) + " " + std::to_string(c.coarseNy) + " " + std::to_string(c.fineNx) + " " +
          std::to_string(c.fineNy) + std::string(comments[2]) + "\n";
  // Trailing blanks are dropped here; set pads them back on reading, so each slot survives the
  // round trip.
  for (int slot = 1; slot <= 32; ++slot) text += std::string(slots.trimmed(slot)) + "\n";
  return text;
}

// Every slot starts as kTextWidth blanks, so the slots the defaults below leave unset (18, 19 and
// 27 to 31) stay blank.
TextSlots::TextSlots() {
  for (auto& slot : slots_) slot.assign(kTextWidth, ' ');
  set(configFileName, "VPRF.INI");
  set(jobListFileName, "VPRF.INP");
  set(cf5FileName, "VPRF.CF5");
  set(parFileName, "VPRF.PAR");
  set(reportFileName, "VPRF.OUT");
  set(tabFileName, "VPRF.TAB");
  set(soundingFormatA, "(i4,5(1H,,I2.2),1H,,I3,16(1H,,E13.5))");
  set(soundingFormatB, "(i4,5(1H,,I2.2),12(1H,,F6.3),13(1H,,E13.5))");
  set(recordFormat,
      "(i4,4(1h,,i2.2),3(1h,,f6.2),1h,,f6.3,2(1h,,f5.1),    2(1h,,f7.1),3(1h,,f5.1),"
      "1h,,e12.5,1h,,f7.4,17(1h,,e12.5))");
  set(gridRowFormat, "(1x,25F8.2)");
  set(cf4FileName, "VPRF.CF4");
  set(sfkFileName, "VPRF.SFK");
  set(cf3FileName, "VPRF.CF3");
  set(latFileName, "VPRF.LAT");
  set(tecFileName, "VPRF.TEC");
  set(cf6FileName, "VPRF.CF6");
  set(tecMapFileName, "tec/TyyyyMMddhhmm.dat");
  set(soundingFileName, "VPRF.DAT");
  set(21, "vprf " + std::string(kVersion) +
             " - vertical electron-density profiles from 85 km to 20000 km");
  set(22, "F2 layer and plasmasphere as two Chapman layers, fitted to foF2, hmF2, TEC");
  set(23, "topside scale height Hs searched until the profile content matches the TEC");
  set(24, "outputs: record profiles, station tables, maps of foF2 hmF2 Hs tH Hp TEC,");
  set(25, "and soundings compared with the model");
  set(26, "vprf: run complete");
  set(jobLine, " ------------------------------------------------------------");
}

// Slot numbers count from 1, so slot 1 is slots_[0].
void TextSlots::set(int slot, std::string_view text) { slots_[slot - 1] = padded(text); }

std::string_view TextSlots::trimmed(int slot) const { return trimRight((*this)[slot]); }

// Any solver other than root is named "search".
std::string_view solverName(Solver solver) { return solver == Solver::root ? "root" : "search"; }

// Compares the name with each known solver's name. An unknown name leaves solver unchanged and
// returns false.
bool parseSolver(std::string_view name, Solver& solver) {
  for (const Solver known : {Solver::search, Solver::root}) {
    if (name == solverName(known)) {
      solver = known;
      return true;
    }
  }
  return false;
}

// For example, 318 gives hundreds 3, tens 1, units 8. -12 gives 0, -1, -2, because / and %
// truncate toward zero.
RunMode modeDigits(std::int32_t runMode) {
  RunMode digits;
  digits.hundreds = runMode / 100;
  digits.tens = (runMode - 100 * digits.hundreds) / 10;
  digits.units = runMode % 10;
  return digits;
}

LoadedConfig loadRunConfig(UnitTable& units, RunConfig& config, TextSlots& slots) {
  LoadedConfig loaded;
  // Existence is tested on the trimmed name, but the message shows the full padded slot. The
  // returned LoadedConfig then keeps its zeros.
  if (!units.exists(slots.trimmed(configFileName))) {
    const std::string line = slots[configFileName] + " NOT EXISTS ";
    writeFormatted(units.console(), "(1x,A)", {std::string_view(line)});
    return loaded;
  }
  TextUnit& file = units[kConfigUnit];
  file.open(slots.trimmed(configFileName));
  loaded = readRunConfig(file, config, slots);
  file.close();
  return loaded;
}

LoadedConfig readRunConfig(TextUnit& file, RunConfig& config, TextSlots& slots) {
  LoadedConfig loaded;
  RunConfig& c = config;
  readList(file,
           {&c.fit.tecUnitFactor, &c.fit.transitionHeightRatio, &c.fit.bottomsideRatio, &c.fit.searchStep,
            &c.weightOffset, &c.weightExponent, &c.soundingScale, &c.soundingLayoutSwitch,
            &c.mapSwitch, &c.fit.searchStepsMax, &c.fit.searchRounds, &c.runMode, &c.fit.auxMode},
           false, false);
  readList(file, {&c.mapXMin, &c.mapXMax, &c.mapYMin, &c.mapYMax}, false, false);
  readList(file, {&c.coarseNx, &c.coarseNy, &c.fineNx, &c.fineNy}, false, false);
  std::string line;
  // Taken before the slot loop, so it counts only the lines the three numeric groups consumed;
  // slot k then lies on line firstSlotLine + k - 1.
  loaded.firstSlotLine = file.linesRead() + 1;
  for (int slot = 1; slot <= 32; ++slot) {
    readLine(file, line, false, false);
    slots.set(slot, line);
  }
  // Only units digit 8 adds the spare-heights group. A negative run mode has a negative units
  // digit and never matches.
  if (modeDigits(c.runMode).units == 8) {
    readList(file,
             {&c.spareHeights[0], &c.spareHeights[1], &c.spareHeights[2], &c.profilePointCount},
             false, false);
  }
  loaded.runMode = c.runMode;
  // % keeps the sign, so a negative auxMode gives a units digit between -9 and 0.
  loaded.auxUnitsDigit = c.fit.auxMode % 10;
  return loaded;
}

}  // namespace vprf
