/*
 * Writes the staged output of a preparation: the model files, then either one TEC map and one
 * station-series file per epoch (maps layout) or one series file per station (series layout), and
 * finally the configuration text. Both layouts get the TEC at a station from recordTec, which
 * interpolates the IONEX maps and counts and reports each record that gets none. Counts of what
 * was written, used or left out build up in summary_, while warnings_ and progress_ receive one
 * line per event. copyModels must run before either layout, because it fills indexDates_, which
 * both layouts check for every record written.
 */
#include "realdata/preparer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string_view>

#include "common/run_config.hpp"
#include "common/unit_numbers.hpp"
#include "gridfile/grid_text.hpp"
#include "modeldata/index_table_file.hpp"
#include "realdata/index_file.hpp"
#include "realdata/record_text.hpp"
#include "textio/output_file.hpp"
#include "textio/text_unit.hpp"

namespace vprf::prep {

namespace fs = std::filesystem;

namespace {

// The index file is the only model file that may be converted instead of copied.
constexpr const char* kIndexFile = "VPRF.SFK";
const char* const kModelFiles[] = {kIndexFile, "VPRF.CF4", "VPRF.CF5",
                                   "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"};
// The sounding layout switch of a directory with observations: layout A,
// whose time keeps the second and the millisecond.
constexpr double kSoundingLayoutSwitch = -1.0;

}  // namespace

// Copies each model file from the models directory into the stage, and calls checkpoint before
// each one; the first missing file throws an option error before anything is published.
void Preparer::copyModels() {
  for (const char* name : kModelFiles) {
    checkpoint();
    const fs::path from = fs::path(o_.modelsDir) / name;
    if (!fs::is_regular_file(from)) {
      throw optionError("the model data directory " + o_.modelsDir + " has no " + name);
    }
    // The index file is replaced only when an indices file was given; every other file is written
    // exactly as read.
    const bool indices = name == std::string_view(kIndexFile);
    writeWholeFile((stage_ / name).string(),
                   indices && !o_.indicesFile.empty() ? convertedIndices() : readWholeFile(from.string()));
  }
  // The dates the directory's index file gives, as vprf reads it.
  std::ostringstream ignored;
  // The index table is read back from the stage, so indexDates_ holds the dates of the converted
  // file when one was written; the loader's messages go to a discarded stream.
  UnitTable units(ignored, stage_);
  std::int32_t days = 0, status = 0;
  loadIndexTable(units, kModelUnit, kIndexFile, indexDates_, days, status);
  if (o_.modelsBundled) {
    warnings_ << "vprf-prep: warning: no --models given: copied the bundled SYNTHETIC model set from "
              << o_.modelsDir << " (stand-ins, not real coefficients)\n";
  }
}

// The daily index file from the public index file, for the days of the
// span; the days it does not give in full are reported.
std::string Preparer::convertedIndices() {
  // Only the days from from_ to to_ are converted, so the span must already be chosen.
  const DailyIndexFile file =
      dailyIndexFile(parseIndexDays(readWholeFile(o_.indicesFile), o_.indicesFile), from_, to_);
  progress_ << "vprf-prep: " << kIndexFile << " from " << o_.indicesFile << ": " << file.days << " days\n";
  if (!file.missing.empty()) {
    warnings_ << "vprf-prep: warning: " << o_.indicesFile << " gives no complete day for "
              << file.missing.size() << " of " << file.days + static_cast<int>(file.missing.size())
              << " dates of the span (";
    for (std::size_t k = 0; k < file.missing.size(); ++k) warnings_ << (k == 0 ? "" : ", ") << file.missing[k];
    warnings_ << "); fits on them take the activity indices as 0\n";
  }
  return file.text;
}

// TEC at a station record, or nothing (counted and reported) when the
// maps give none. Records outside the maps' time span and in their gaps
// are left out before.
std::optional<double> Preparer::recordTec(const Station& s, const GiroRecord& r) {
  // Both layouts use the same interpolation at the station's coordinates and the record's time,
  // with the time interpolation chosen in the options.
  const TecValue v = interpolateTec(maps_, s.site.latitude, s.site.longitude, r.time, o_.timeInterpolation);
  if (v.status == TecStatus::ok) return v.tec;
  ++summary_.missingTec;
  warnings_ << "vprf-prep: " << s.key << " " << isoMinute(r.time) << ": no TEC at the station ("
            << noTecReason(s.site, v.status) << "); record left out\n";
  return std::nullopt;
}

std::string Preparer::noTecReason(const GiroStation& site, TecStatus status) const {
  const IonexGrid& g = maps_.grid;
  switch (status) {
    case TecStatus::missing:
      return "a map node without value";
    case TecStatus::outsideLatitudes: {
      const double north = std::max(g.lat1, g.lat2), south = std::min(g.lat1, g.lat2);
      return site.latitude > north ? format("north of the maps' northernmost row, %g N", north)
                                   : format("south of the maps' southernmost row, %g N", south);
    }
    case TecStatus::outsideLongitudes:
      // The first map alone tells the two cases apart: a station already off its longitudes lies
      // outside the regional maps, and otherwise it falls off only once the maps are turned with
      // the Earth.
      if (mapTec(g, maps_.maps.front(), site.latitude, site.longitude).status == TecStatus::outsideLongitudes) {
        return format("outside the regional maps' longitudes, %g to %g E", std::min(g.lon1, g.lon2),
                      std::max(g.lon1, g.lon2));
      }
      return "off the regional maps when turned with the Earth; try --time-interpolation linear";
    case TecStatus::outsideTime:
      return "outside the maps' time span";
    case TecStatus::inGap:
      return "in a gap of the maps";
    // Only failed statuses are passed in, so ok falls through to an empty reason.
    case TecStatus::ok:
      break;
  }
  return "";
}

std::string Preparer::seriesLine(const CivilTime& t, const Station& s, const GiroRecord& r, int number,
                                 double tec, double carried) {
  // Builds a fixed-width line: date and time, station latitude and longitude, foF2, hmF2, station
  // number, TEC, and the carried value, which is the record's offset from the epoch in minutes in
  // the maps layout and 0 in the series layout.
  char line[200];
  std::snprintf(line, sizeof line, "%4d %2d %2d %2d %2d %7.2f %7.2f %6.3f %6.1f %3d %7.3f %5.1f\n",
                t.year, t.month, t.day, t.hour, t.minute, s.site.latitude, s.site.longitude, r.foF2,
                r.hmF2, number, tec, carried);
  return line;
}

std::vector<std::string> Preparer::writeMapsLayout() {
  fs::create_directories(stage_ / "tec");
  fs::create_directories(stage_ / "tid");
  const double step = 60.0 * o_.everyMinutes;
  // Epochs run from from_ to to_ inclusive; the 1e-9 keeps a span that is an exact multiple of the
  // step from losing its last epoch to rounding. For example, a two-hour span at 15 minutes gives
  // floor(8) + 1 = 9 epochs.
  const int epochs = static_cast<int>(std::floor((to_ - from_) / step + 1e-9)) + 1;
  // Progress is reported about every tenth of the epochs, and only when there are more than 10.
  const int report = std::max(1, epochs / 10);
  // taken marks each record chosen for some epoch, so the records never chosen can be counted as
  // not near an epoch after the loop.
  std::vector<std::vector<bool>> taken(stations_.size());
  for (std::size_t s = 0; s < stations_.size(); ++s) taken[s].assign(stations_[s].records.size(), false);
  std::vector<std::string> jobs;
  for (int e = 0; e < epochs; ++e) {
    checkpoint();
    const double t = from_ + e * step;
    const std::string stamp = fileStamp(t);
    std::string tecFile;
    // An epoch in a gap of the maps, or with a node that has no value, is skipped here; tecMapText
    // has already counted and reported it.
    if (!tecMapText(t, tecFile)) continue;
    // Each station's record nearest the epoch within half a step.
    std::string series;
    long epochRecords = 0;
    const CivilTime civil = civilTime(t);
    for (std::size_t s = 0; s < stations_.size(); ++s) {
      const Station& station = stations_[s];
      const auto& records = station.records;
      // records.size() means no record yet. A candidate must lie within half a step, and only a
      // strictly nearer one replaces it, so a tie keeps the earlier record: with a step of 900 s,
      // records at t - 400 and t + 400 keep the first.
      std::size_t best = records.size();
      for (std::size_t k = 0; k < records.size(); ++k) {
        const double distance = std::fabs(records[k].time - t);
        if (distance <= step / 2 && (best == records.size() || distance < std::fabs(records[best].time - t))) {
          best = k;
        }
      }
      if (best == records.size()) continue;
      // A record is marked taken even when it then gets no TEC, so it is counted as missing TEC,
      // not as not near an epoch.
      taken[s][best] = true;
      const GiroRecord& r = records[best];
      const std::optional<double> tec = recordTec(station, r);
      if (!tec) continue;
      // Station numbers start at 1 in station order. The carried value is the offset in minutes,
      // for example -2.5 for a record 150 s before the epoch.
      series += seriesLine(civil, station, r, static_cast<int>(s) + 1, *tec, (r.time - t) / 60.0);
      ++summary_.recordsUsed;
      ++epochRecords;
    }
    // The epoch's TEC map is written only when at least one record made it into the series, so
    // every map file written has its series file beside it.
    if (series.empty()) {
      warnings_ << "vprf-prep: epoch " << isoMinute(t)
                << ": no station record within half a step; epoch left out\n";
      ++summary_.epochsLeftOut;
      continue;
    }
    writeWholeFile((stage_ / "tec" / ("T" + stamp + ".dat")).string(), tecFile);
    if (!series.empty()) writeWholeFile((stage_ / "tid" / ("I" + stamp + ".dat")).string(), series);
    // Sounding files are written only for kept epochs, under the same stamp as the epoch's other
    // files.
    if (selection_) writeSoundingFile(t, stamp);
    jobs.push_back("tec/T" + stamp + ".dat");
    ++summary_.epochsWritten;
    // Kept epochs whose date the index file lacks are counted together with their records, for the
    // summary.
    if (!indexDates_.holds(civil.year, civil.month, civil.day)) {
      ++summary_.epochsOnMissingDates;
      summary_.recordsOnMissingDates += epochRecords;
    }
    if ((e + 1) % report == 0 && epochs > 10) {
      progress_ << "vprf-prep: " << (e + 1) << " of " << epochs << " epochs done\n";
    }
  }
  for (std::size_t s = 0; s < stations_.size(); ++s) {
    summary_.notNearAnEpoch += std::count(taken[s].begin(), taken[s].end(), false);
  }
  return jobs;
}

// The epoch's sounding file, written also when no point falls in its
// window (the job then compares none, without a missing-file line).
void Preparer::writeSoundingFile(double t, const std::string& stamp) {
  // The window defaults to half the epoch step, in seconds: everyMinutes 15 with no sounding
  // window gives 450 s.
  const double window = 60.0 * o_.soundingWindowMinutes.value_or(o_.everyMinutes / 2.0);
  const std::span<const ObservedPoint> points = selection_->near(t, window);
  std::vector<std::int32_t> profiles;
  for (const ObservedPoint& p : points) profiles.push_back(p.profile);
  std::sort(profiles.begin(), profiles.end());
  // Sorting first lets unique count the distinct profile numbers: profiles 3, 1, 3 give 2.
  const long distinct = std::unique(profiles.begin(), profiles.end()) - profiles.begin();
  summary_.soundingsPerEpoch.push_back({t, static_cast<long>(points.size()), distinct});
  summary_.soundingPointsWritten += static_cast<long>(points.size());
  writeWholeFile((stage_ / "dmt" / ("D" + stamp + ".dat")).string(),
                 soundingFileText(points, soundingLayout(kSoundingLayoutSwitch)));
}

// The TEC map file of an epoch in tenths of TEC units; false (reported)
// when the epoch lies in a gap of the maps or a node has no value.
bool Preparer::tecMapText(double t, std::string& text) {
  // The gap is checked before any node is interpolated, so an epoch in a gap costs no
  // interpolation.
  if (const TecGap* gap = gapAround(t)) {
    warnings_ << "vprf-prep: epoch " << isoMinute(t) << ": in the gap of the maps from " << isoMinute(gap->from)
              << " to " << isoMinute(gap->to) << "; epoch left out\n";
    ++summary_.epochsLeftOut;
    return false;
  }
  std::vector<long> values;
  values.reserve(static_cast<std::size_t>(tecX_.count) * tecY_.count);
  long missing = 0;
  for (int j = 0; j < tecY_.count; ++j) {
    for (int i = 0; i < tecX_.count; ++i) {
      // Rows run over the latitudes tecY_ and columns over the longitudes tecX_, row after row. A
      // node with no value is only counted, so one missing node drops the whole epoch below.
      const TecValue v = interpolateTec(maps_, tecY_.at(j), tecX_.at(i), t, o_.timeInterpolation);
      if (v.status != TecStatus::ok) {
        ++missing;
        continue;
      }
      // Values are stored in tenths of TEC units, rounded to the nearest integer: 12.34 TECU
      // becomes 123.
      values.push_back(std::lround(10.0 * v.tec));
    }
  }
  if (missing > 0) {
    warnings_ << "vprf-prep: epoch " << isoMinute(t) << ": " << missing
              << " TEC map nodes have no value (9999 in the maps, or off a regional map when "
                 "turned with the Earth); epoch left out\n";
    summary_.nodesMissingTec += missing;
    ++summary_.epochsLeftOut;
    return false;
  }
  // The box spans the first to the last node in each direction: the node counts, then the first
  // and last longitude, then the first and last latitude.
  const GridBox box{tecX_.count, tecY_.count, tecX_.first, tecX_.at(tecX_.count - 1), tecY_.first,
                    tecY_.at(tecY_.count - 1)};
  text = vprf::tecMapText(box, values);
  return true;
}

// A station's name in its file names: letters, digits, '-' and '_'.
std::string Preparer::fileName(const std::string& key) {
  // Every other byte, including each byte of a multibyte character, becomes '_', and the result is
  // cut to 60 characters: "AB.12 x" becomes "AB_12_x".
  std::string name;
  for (char c : key) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    name += plain ? c : '_';
  }
  return name.substr(0, 60);
}

std::vector<std::string> Preparer::writeSeriesLayout() {
  fs::create_directories(stage_ / "tid");
  std::vector<std::string> jobs;
  // Counts each cleaned name, since different keys can clean to the same name.
  std::map<std::string, int> namesUsed;
  for (std::size_t s = 0; s < stations_.size(); ++s) {
    checkpoint();
    const Station& station = stations_[s];
    std::string series;
    for (const GiroRecord& r : station.records) {
      // Records outside the chosen span are counted, not written; both bounds are inclusive.
      if (r.time < from_ || r.time > to_) {
        ++summary_.outsideTimeSpan;
        continue;
      }
      const std::optional<double> tec = recordTec(station, r);
      if (!tec) continue;
      // Here the line carries the record's own time and an offset of 0, since no epoch is
      // involved.
      series += seriesLine(civilTime(r.time), station, r, static_cast<int>(s) + 1, *tec, 0.0);
      ++summary_.recordsUsed;
      const CivilTime date = civilTime(r.time);
      if (!indexDates_.holds(date.year, date.month, date.day)) ++summary_.recordsOnMissingDates;
    }
    if (series.empty()) {
      warnings_ << "vprf-prep: station " << station.key << ": no record to write\n";
      continue;
    }
    std::string name = fileName(station.key);
    // A repeated name takes its occurrence count as a suffix: the second "AB" becomes "AB_2" and
    // the third "AB_3".
    if (namesUsed[name]++ > 0) name += "_" + std::to_string(namesUsed[name]);
    writeWholeFile((stage_ / "tid" / ("I" + name + ".dat")).string(), series);
    jobs.push_back("tec/T" + name + ".dat");
    // In this layout epochsWritten counts the station files written.
    ++summary_.epochsWritten;
  }
  return jobs;
}

// The configuration: the fit and map settings at their defaults, the
// run mode, the box and the node counts chosen.
std::string Preparer::configText(int runMode) const {
  RunConfig config;
  // Run mode 3 writes the soundings in layout A, whose time counts the
  // second; the other modes keep the default layout switch.
  if (runMode == 3) config.soundingLayoutSwitch = kSoundingLayoutSwitch;
  config.runMode = runMode;
  config.mapXMin = box_.west;
  config.mapXMax = box_.east;
  config.mapYMin = box_.south;
  config.mapYMax = box_.north;
  config.coarseNx = coarseNx_;
  config.coarseNy = coarseNy_;
  config.fineNx = fineNx_;
  config.fineNy = fineNy_;
  // The mode label matches runMode, and any mode other than 2 or 3 is labelled mode 0; the label
  // goes to runConfigText together with the labels for the box and node-count lines.
  const std::string_view mode =
      runMode == 3   ? "   run mode 3: station series to maps, observations compared with them (layout A)"
      : runMode == 2 ? "   run mode 2: station series straight to maps"
                     : "   run mode 0: one output line per station record";
  return runConfigText(config, TextSlots(),
                       {mode, "   map box: west east south north (degrees)",
                        "   node counts: coarse nx ny, fine nx ny"});
}

}  // namespace vprf::prep
