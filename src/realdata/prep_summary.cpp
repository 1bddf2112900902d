/*
 * Turns the counts gathered in a PrepSummary, together with the options that shaped the run, into
 * the text reported at the end of vprf-prep. It covers stations and records, each reason a record
 * was left out, files without data, and the jobs and epochs written. Sounding lines appear only
 * when --soundings files were given, and a line on dates without indices appears only when some
 * exist. The text ends with the next command to run.
 */
#include <vprf/prep.hpp>

#include <string>

#include "realdata/utc_time.hpp"

namespace vprf {

std::string summaryText(const PrepSummary& s, const PrepOptions& options) {
  std::string text = "vprf-prep: summary\n";
  text += "  stations: " + std::to_string(s.stations) + "\n";
  text += "  records read: " + std::to_string(s.recordsRead) + ", written: " + std::to_string(s.recordsUsed) + "\n";
  // These reasons follow the order in which records were tested and dropped, and each record is
  // counted under one reason only.
  text += "  records left out: " + std::to_string(s.withoutFoF2) + " without foF2, " +
          std::to_string(s.withoutHmF2) + " without hmF2, " + std::to_string(s.belowConfidence) +
          " scored below " + std::to_string(options.minConfidence) + ", " +
          std::to_string(s.duplicateTimes) + " at a time already read, " +
          std::to_string(s.outsideTimeSpan) + " outside the time span, " + std::to_string(s.missingTec) +
          " without TEC, " + std::to_string(s.notNearAnEpoch) + " near no epoch\n";
  text += "  files without data: " + std::to_string(s.noDataFiles.size());
  // With files "a" and "b" the line reads "2 (a, b)"; with none it ends after the count.
  for (std::size_t k = 0; k < s.noDataFiles.size(); ++k) {
    text += (k == 0 ? " (" : ", ") + s.noDataFiles[k] + (k + 1 == s.noDataFiles.size() ? ")" : "");
  }
  text += "\n";
  text += "  jobs written: " + std::to_string(s.epochsWritten) + ", epochs left out: " +
          std::to_string(s.epochsLeftOut) + " (TEC map nodes without value: " +
          std::to_string(s.nodesMissingTec) + ")\n";
  // Only with --soundings: otherwise every sounding count is zero and the lines would say nothing.
  if (!options.soundingFiles.empty()) {
    const PointsLeftOut& out = s.soundingsLeftOut;
    text += "  sounding points read: " + std::to_string(s.soundingPointsRead) + " in " +
            std::to_string(s.soundingProfilesRead) + " profiles, written: " + std::to_string(s.soundingPointsWritten) +
            "\n";
    text += "  sounding points left out: " + std::to_string(out.missing) + " missing or fill values, " +
            std::to_string(out.offTheGlobe) + " off the globe, " + std::to_string(out.densityNotPositive) +
            " density not positive, " + std::to_string(out.densityTooLarge) + " density above 1e8 cm^-3, " +
            std::to_string(out.heightOutside) + " outside 85-20000 km, " + std::to_string(s.soundingsOutsideBox) +
            " outside the map box, " + std::to_string(s.soundingsNearNoEpoch) + " near no epoch\n";
    for (const PrepSummary::EpochSoundings& e : s.soundingsPerEpoch) {
      text += "  soundings " + isoMinute(e.epoch) + ": " + std::to_string(e.points) + " points in " +
              std::to_string(e.profiles) + " profiles\n";
    }
  }
  // The hint about --indices is added only when no indices file was given.
  if (s.recordsOnMissingDates > 0 || s.epochsOnMissingDates > 0) {
    text += "  on dates VPRF.SFK does not give (activity indices taken as 0): " +
            std::to_string(s.recordsOnMissingDates) + " of the records written, " +
            std::to_string(s.epochsOnMissingDates) + " map epochs with all their nodes" +
            (options.indicesFile.empty() ? "; --indices FILE brings in the published indices" : "") + "\n";
  }
  // outDir is given as typed, so the suggested cd works from the directory the command was run in.
  text += "  next: cd " + options.outDir + " && vprf\n";
  text += "  (vprf --solver root fits every profile to its TEC where the default search may\n"
          "   end short of it; see \"Choosing the solver\" in the user guide)\n";
  return text;
}

}  // namespace vprf
