// The checks vprf-prep makes of its option values, for the command line and
// for every caller that fills PrepOptions itself (include/vprf/prep.hpp).
// The messages name the command's options, as the command prints them.
#include <vprf/prep.hpp>

#include <string>

namespace vprf {

namespace {

PrepArgumentError badValue(const std::string& what) {
  return PrepArgumentError("vprf-prep: " + what + " (vprf-prep --help lists the options)");
}

}  // namespace

PrepLayout prepLayoutNamed(std::string_view name) {
  if (name == "maps") return PrepLayout::maps;
  if (name == "series") return PrepLayout::series;
  throw badValue("--layout is maps or series, not '" + std::string(name) + "'");
}

TimeInterpolation prepTimeInterpolationNamed(std::string_view name) {
  TimeInterpolation method = TimeInterpolation::rotated;
  if (!parseTimeInterpolation(std::string(name), method)) {
    throw badValue("--time-interpolation is rotated, linear or nearest, not '" + std::string(name) + "'");
  }
  return method;
}

void checkPrepOptions(const PrepOptions& o) {
  if (o.everyMinutes < 1) throw badValue("--every needs at least 1 minute");
  if (o.soundingWindowMinutes && !(*o.soundingWindowMinutes > 0.0)) {
    throw badValue("--sounding-window needs more than 0 minutes");
  }
  if (o.ionexFiles.empty()) throw badValue("at least one --ionex FILE is required");
  if (o.outDir.empty()) throw badValue("--out DIR is required");
  if (o.giroFiles.empty()) throw badValue("at least one --giro FILE is required: TEC maps alone make no job for vprf");
  if (!o.soundingFiles.empty() && o.layout == PrepLayout::series) {
    throw badValue("--soundings needs the maps layout: the observations are compared with each epoch's maps");
  }
  if (o.soundingWindowMinutes && o.soundingFiles.empty()) throw badValue("--sounding-window without --soundings");
}

}  // namespace vprf
