/*
 * Runs a whole preparation in a fixed order: it reads the maps, stations and soundings, chooses
 * the time span and box, then writes every output file into a staging directory. The staging
 * directory is published only after the last checkpoint, and the summary's counts come from the
 * layout writers and the sounding selection.
 */
#include <vprf/prep.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "realdata/prep_staging.hpp"
#include "realdata/preparer.hpp"
#include "textio/output_file.hpp"

namespace vprf {

namespace prep {

namespace fs = std::filesystem;

PrepSummary Preparer::run() {
  checkOutDir();
  readMaps();
  readStations();
  leaveOutRecordsWithoutMaps();
  readSoundings();
  chooseSpan();
  chooseBox();
  const bool soundings = !o_.soundingFiles.empty();
  // The maps layout is taken when it is asked for, whenever soundings are given, or in automatic
  // mode when more than one station was read.
  const bool maps = o_.layout == PrepLayout::maps || soundings ||
                    (o_.layout == PrepLayout::automatic && stations_.size() > 1);
  if (maps) planMapFiles();
  // The observations are moved into the selection here, so only the selection is used after this
  // point.
  if (soundings) selection_.emplace(std::move(observations_), box_);
  PrepStaging staging(o_.outDir, existed_, o_.force);
  stage_ = staging.path();
  copyModels();
  // The output folders of both layouts and of the two-step alternative.
  for (const char* folder : {"grd", "ion"}) fs::create_directories(stage_ / folder);
  if (soundings) {
    for (const char* folder : {"dmt", "dat"}) fs::create_directories(stage_ / folder);
  }
  std::vector<std::string> jobs = maps ? writeMapsLayout() : writeSeriesLayout();
  std::string jobList;
  for (const std::string& job : jobs) jobList += job + "\n";
  writeWholeFile((stage_ / "VPRF.INP").string(), jobList);
  // The run mode is 3 with soundings, 2 for the maps layout without soundings, and 0 for the
  // series layout.
  writeWholeFile((stage_ / "VPRF.INI").string(), configText(soundings ? 3 : maps ? 2 : 0));
  if (selection_) {
    summary_.soundingsOutsideBox = selection_->outsideBox();
    summary_.soundingsNearNoEpoch = selection_->unused();
  }
  checkpoint();
  staging.publish();
  return summary_;
}

}  // namespace prep

PrepSummary prepareDirectory(const PrepOptions& options, std::ostream& progress, std::ostream& warnings) {
  return prep::Preparer(options, progress, warnings).run();
}

}  // namespace vprf
