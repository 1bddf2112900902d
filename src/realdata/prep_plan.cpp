/*
 * Builds the plan of a preparation: it checks the output directory, reads the TEC maps, the GIRO
 * station files and the soundings, drops records that have no maps around them, and chooses the
 * time span, the box and the node counts. The methods share state through Preparer members, which
 * fixes their order. readMaps fills maps_, which gapAround, leaveOutRecordsWithoutMaps,
 * chooseSpan, covers, chooseBox and planMapFiles all read. readStations fills stations_, which
 * chooseBox uses when no --box is given. The box_ that chooseBox sets is what planMapFiles covers.
 * Counts go to summary_ and messages to progress_ and warnings_; checkpoint, called before each
 * file is read, lets a stop signal end the run.
 */
#include "realdata/preparer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "gridfile/grid_axes.hpp"

namespace vprf::prep {

namespace fs = std::filesystem;

// Output longer than 199 characters is cut off by snprintf. All four numbers are passed as
// doubles, so every conversion in layout must take a double; a layout with fewer conversions
// simply ignores the rest.
std::string format(const char* layout, double a, double b, double c, double d) {
  char text[200];
  std::snprintf(text, sizeof text, layout, a, b, c, d);
  return text;
}

namespace {

// The map nodes that cover lo..hi (step > 0): from the node at or below lo
// to the node at or above hi.
Axis coveringNodes(double origin, double step, double lo, double hi) {
  // Worked example: origin -180, step 5, lo 12, hi 33 gives k0 = floor(38.4) = 38 (node 10) and k1
  // = ceil(42.6) = 43 (node 35), so the axis has 6 nodes, 10..35. The 1e-9 slack keeps a bound
  // that already lies on a node from gaining a node through rounding.
  const double k0 = std::floor((lo - origin) / step + 1e-9);
  const double k1 = std::ceil((hi - origin) / step - 1e-9);
  return {origin + k0 * step, step, static_cast<int>(k1 - k0) + 1};
}

}  // namespace

void Preparer::checkOutDir() {
  if (o_.outDir.empty()) throw optionError("--out DIR is required");
  std::error_code error;
  const fs::path out(o_.outDir);
  // fs::exists follows links, so a dangling link counts as not existing; the next check tells that
  // case apart. existed_ records whether outDir was there at the start.
  existed_ = fs::exists(out, error);
  if (!existed_ && fs::is_symlink(fs::symlink_status(out, error))) {
    throw optionError("--out " + o_.outDir + " is a symbolic link to nothing");
  }
  if (!existed_) return;
  if (!fs::is_directory(out, error)) throw optionError("--out " + o_.outDir + " is not a directory");
  // Whatever is replaced goes as a whole: never with an input or the
  // current directory in it.
  const fs::path home = fs::weakly_canonical(out, error);
  // True when name resolves to home or to a path below it. mismatch compares whole path elements,
  // so /a/b holds /a/b/c but not /a/bc. A name that cannot be resolved gives an empty path, which
  // never matches a home that is not empty.
  const auto inside = [&](const fs::path& name) {
    if (home.empty()) return false;  // --out cannot be resolved: nothing to compare
    std::error_code ignored;
    const fs::path place = fs::weakly_canonical(name, ignored);
    const auto [end, rest] = std::mismatch(home.begin(), home.end(), place.begin(), place.end());
    return end == home.end();
  };
  if (inside(fs::current_path(error))) {
    throw optionError("--out " + o_.outDir + " holds the current directory: choose a directory beside it");
  }
  // Every input counts, the models directory included, since replacing outDir would remove
  // anything inside it.
  std::vector<std::string> inputs = o_.ionexFiles;
  inputs.insert(inputs.end(), o_.giroFiles.begin(), o_.giroFiles.end());
  inputs.insert(inputs.end(), o_.soundingFiles.begin(), o_.soundingFiles.end());
  inputs.push_back(o_.modelsDir);
  for (const std::string& input : inputs) {
    if (inside(input)) throw optionError("--out " + o_.outDir + " holds the input " + input);
  }
  // An empty directory may always be used; --force and VPRF.INI matter only when there is content
  // to replace.
  if (fs::is_empty(out, error)) return;
  if (!o_.force) {
    throw optionError("--out " + o_.outDir + " exists and is not empty (--force replaces it)");
  }
  // --force replaces the whole directory: never one that is no working directory.
  if (!fs::exists(out / "VPRF.INI", error)) {
    throw optionError("--out " + o_.outDir + " holds no VPRF.INI: --force replaces only a working directory");
  }
}

// Stops the preparation when a signal asked for it (the temporary
// directory goes with the stack).
void Preparer::checkpoint() const {
  // The nonzero value the signal left behind travels in the exception, so the caller can report
  // which signal stopped the run.
  if (o_.stopSignal != nullptr && *o_.stopSignal != 0) throw PrepInterrupted(*o_.stopSignal);
}

void Preparer::readMaps() {
  if (o_.ionexFiles.empty()) throw optionError("at least one --ionex FILE is required");
  std::vector<IonexFile> files;
  for (const std::string& name : o_.ionexFiles) {
    checkpoint();
    IonexFile file = readIonex(name);
    progress_ << "vprf-prep: " << name << ": " << file.maps.size() << " maps, "
              << isoMinute(file.maps.front().epoch) << " to " << isoMinute(file.maps.back().epoch)
              << "\n";
    for (const std::string& warning : file.warnings) warnings_ << "vprf-prep: warning: " << warning << "\n";
    files.push_back(std::move(file));
  }
  // The files are merged into one series of maps. Each gap the merge finds is reported here and
  // later used to drop records and epochs rather than interpolate TEC across it.
  maps_ = mergeIonex(std::move(files));
  for (const TecGap& gap : maps_.gaps) {
    warnings_ << "vprf-prep: warning: no TEC map from " << isoMinute(gap.from) << " to " << isoMinute(gap.to)
              << " (a missing map or day): TEC is not interpolated across it; records and epochs "
                 "in between are left out\n";
  }
}

// The gap of the maps strictly around an instant, or none.
const TecGap* Preparer::gapAround(double t) const {
  // The comparison is strict, so an instant equal to a gap's end points is an epoch that has its
  // own map, and is not counted as inside the gap.
  for (const TecGap& gap : maps_.gaps) {
    if (gap.from < t && t < gap.to) return &gap;
  }
  return nullptr;
}

// Records before the first or after the last map are counted outside the
// time span, those in a gap of the maps without TEC; neither may take an
// epoch from a record that has maps around it.
void Preparer::leaveOutRecordsWithoutMaps() {
  // Each dropped record is counted once. The span check comes first, so a record outside the span
  // is never also counted as missing TEC.
  for (Station& s : stations_) {
    std::erase_if(s.records, [&](const GiroRecord& r) {
      if (r.time < maps_.first() || r.time > maps_.last()) {
        ++summary_.outsideTimeSpan;
        return true;
      }
      if (gapAround(r.time) != nullptr) {
        ++summary_.missingTec;
        return true;
      }
      return false;
    });
  }
}

void Preparer::readStations() {
  std::map<std::string, std::size_t> byKey;
  for (const std::string& name : o_.giroFiles) {
    checkpoint();
    GiroFile file = readGiro(name);
    if (file.noData) {
      warnings_ << "vprf-prep: warning: " << name << ": no data (" << file.noDataReason << ")\n";
      summary_.noDataFiles.push_back(name);
      continue;
    }
    const GiroStation& site = file.station;
    // Without a code, the position becomes the key; for example latitude 51.5 and longitude -0.12
    // give "51.50_-0.12". Files with the same key merge into one Station.
    const std::string key =
        !site.code.empty() ? site.code : format("%.2f_%.2f", site.latitude, site.longitude);
    // Only the index is stored, because push_back may reallocate stations_; the reference is taken
    // after the push.
    auto [found, added] = byKey.emplace(key, stations_.size());
    if (added) stations_.push_back({key, site, {}});
    Station& station = stations_[found->second];
    // The file's own duplicates, already dropped by the reader, still count as read, so read
    // equals kept plus the counts of every reason a record was left out.
    summary_.recordsRead += static_cast<long>(file.records.size()) + file.duplicates;
    summary_.duplicateTimes += file.duplicates;
    long used = 0;
    // A record is counted under the first test it fails. Manual scaling and unknown confidence are
    // never held to minConfidence.
    for (const GiroRecord& r : file.records) {
      if (std::isnan(r.foF2)) ++summary_.withoutFoF2;
      else if (std::isnan(r.hmF2)) ++summary_.withoutHmF2;
      else if (r.confidence != kManualScaling && r.confidence != kUnknownConfidence &&
               r.confidence < o_.minConfidence) ++summary_.belowConfidence;
      else {
        station.records.push_back(r);
        ++used;
      }
    }
    progress_ << "vprf-prep: " << name << ": station " << key
              << (site.name.empty() ? "" : " " + site.name) << " at "
              << format("%.2fN %.2fE", site.latitude, site.longitude) << ", "
              << file.records.size() << " records, " << used << " usable\n";
  }
  // A station's files in any order: its records in time order, one per time.
  for (Station& s : stations_) {
    // stable_sort keeps equal times in the order the files were given, so unique keeps the record
    // read first and counts the later ones as duplicates.
    std::stable_sort(s.records.begin(), s.records.end(),
                     [](const GiroRecord& a, const GiroRecord& b) { return a.time < b.time; });
    const auto end = std::unique(s.records.begin(), s.records.end(),
                                 [](const GiroRecord& a, const GiroRecord& b) { return a.time == b.time; });
    summary_.duplicateTimes += s.records.end() - end;
    s.records.erase(end, s.records.end());
  }
  summary_.stations = static_cast<int>(stations_.size());
  // This is reached only when every --giro file had no data, so the message can list them all.
  if (stations_.empty()) {
    std::string names;
    for (const std::string& name : summary_.noDataFiles) names += (names.empty() ? "" : ", ") + name;
    throw optionError("no --giro file holds data (" + names + "); nothing to prepare");
  }
}

// The observations of all --soundings files, their profiles numbered over
// all files from 1.
void Preparer::readSoundings() {
  // A point numbered k within its file becomes profiles + k + 1. For example, after a first file
  // of 3 profiles, the second file's profile 0 becomes 4.
  std::int32_t profiles = 0;
  for (const std::string& name : o_.soundingFiles) {
    checkpoint();
    ObservationFile file = readObservations(name);
    progress_ << "vprf-prep: " << name << ": " << file.profiles << (file.profiles == 1 ? " profile, " : " profiles, ")
              << file.pointsRead << " points, " << file.points.size() << " usable\n";
    summary_.soundingPointsRead += file.pointsRead;
    summary_.soundingProfilesRead += file.profiles;
    summary_.soundingsLeftOut += file.leftOut;
    for (ObservedPoint& p : file.points) {
      p.profile += profiles + 1;
      observations_.push_back(p);
    }
    profiles += file.profiles;
  }
}

void Preparer::chooseSpan() {
  // Without --from or --to, the span is the whole series of maps.
  from_ = o_.from.value_or(maps_.first());
  to_ = o_.to.value_or(maps_.last());
  if (from_ > to_) {
    throw argumentError("--from " + isoMinute(from_) + " is after --to " + isoMinute(to_));
  }
  // Both ends must lie within the maps, because TEC is never extrapolated in time.
  if (from_ < maps_.first() || to_ > maps_.last()) {
    throw optionError("--from " + isoMinute(from_) + " --to " + isoMinute(to_) +
                      " is not within the maps' span, " + isoMinute(maps_.first()) + " to " +
                      isoMinute(maps_.last()) + " (TEC is not extrapolated in time)");
  }
  if (o_.everyMinutes < 1) throw argumentError("--every must be at least 1 minute");
}

// The longitudes and latitudes the maps cover (a global map: every longitude).
bool Preparer::covers(const PrepBox& b) const {
  // lat1/lat2 and lon1/lon2 may come in either order. The 1e-9 slack lets a box edge that lies
  // exactly on the map edge pass.
  const IonexGrid& g = maps_.grid;
  const double latLo = std::min(g.lat1, g.lat2), latHi = std::max(g.lat1, g.lat2);
  const double lonLo = std::min(g.lon1, g.lon2), lonHi = std::max(g.lon1, g.lon2);
  const bool lonOk = g.wrapsAround() || (b.west >= lonLo - 1e-9 && b.east <= lonHi + 1e-9);
  return lonOk && b.south >= latLo - 1e-9 && b.north <= latHi + 1e-9;
}

// A given --box is checked as it stands. Otherwise the box is derived from the stations and
// snapped outward onto map nodes. Example: one station at 12.3E 45.7N on a global map (lon1 -180,
// dlon 5, lat1 87.5, dlat -2.5) gives a box of 2.3..22.3 by 40.7..50.7, snapped to 0..25 by
// 40..52.5. That yields 6 by 6 coarse nodes and 26 by 26 fine nodes.
void Preparer::chooseBox() {
  const IonexGrid& g = maps_.grid;
  const double dlon = std::fabs(g.dlon), dlat = std::fabs(g.dlat);
  if (o_.box) {
    box_ = *o_.box;
    if (!(box_.west < box_.east) || !(box_.south < box_.north)) {
      throw argumentError("--box WEST EAST SOUTH NORTH needs WEST < EAST and SOUTH < NORTH");
    }
    if (box_.west < -180.0 || box_.east > 180.0 || box_.south < -90.0 || box_.north > 90.0) {
      throw argumentError("--box lies outside longitudes -180..180 and latitudes -90..90");
    }
    if (!covers(box_)) {
      throw optionError("--box " + format("%g %g %g %g", box_.west, box_.east, box_.south, box_.north) +
                        " is not inside the maps (" +
                        format("longitudes %g to %g, latitudes %g to %g", g.lon1, g.lon2, g.lat1, g.lat2) +
                        ")");
    }
  } else {
    // Around the stations, 10 degrees of longitude and 5 of latitude more
    // on each side, on the maps' nodes and within them.
    PrepBox b{180.0, -180.0, 90.0, -90.0};
    // The box starts inverted at {180, -180, 90, -90}, so the first station sets every side.
    // stations_ is never empty here, because readStations throws when it would be.
    for (const Station& s : stations_) {
      b.west = std::min(b.west, s.site.longitude - 10.0);
      b.east = std::max(b.east, s.site.longitude + 10.0);
      b.south = std::min(b.south, s.site.latitude - 5.0);
      b.north = std::max(b.north, s.site.latitude + 5.0);
    }
    const double latLo = std::min(g.lat1, g.lat2), latHi = std::max(g.lat1, g.lat2);
    const double lonLo = g.wrapsAround() ? -180.0 : std::min(g.lon1, g.lon2);
    const double lonHi = g.wrapsAround() ? 180.0 : std::max(g.lon1, g.lon2);
    const Axis x = coveringNodes(g.lon1, dlon, std::max(b.west, lonLo), std::min(b.east, lonHi));
    const Axis y = coveringNodes(g.lat1, dlat, std::max(b.south, latLo), std::min(b.north, latHi));
    // Snapping outward can step past the map's edge, so each side is clipped back to the map.
    box_ = {std::max(x.first, lonLo), std::min(x.at(x.count - 1), lonHi),
            std::max(y.first, latLo), std::min(y.at(y.count - 1), latHi)};
  }
  // Each coarse count is the box's width in map cells plus one, held within kMinNodes..kMaxNodes.
  coarseNx_ = std::clamp(static_cast<int>(std::lround((box_.east - box_.west) / dlon)) + 1, kMinNodes, kMaxNodes);
  coarseNy_ = std::clamp(static_cast<int>(std::lround((box_.north - box_.south) / dlat)) + 1, kMinNodes, kMaxNodes);
  // Unless --nodes is given, each fine axis has five cells per coarse cell, capped at kMaxNodes.
  fineNx_ = o_.fineNx.value_or(std::min(kMaxNodes, (coarseNx_ - 1) * 5 + 1));
  fineNy_ = o_.fineNy.value_or(std::min(kMaxNodes, (coarseNy_ - 1) * 5 + 1));
  if (fineNx_ < kMinNodes || fineNx_ > kMaxNodes || fineNy_ < kMinNodes || fineNy_ > kMaxNodes) {
    throw argumentError("--nodes NX NY must lie between 2 and 101");
  }
}

// The TEC map files hold the maps' own nodes over the box.
void Preparer::planMapFiles() {
  const IonexGrid& g = maps_.grid;
  const double latLo = std::min(g.lat1, g.lat2), latHi = std::max(g.lat1, g.lat2);
  // These axes cover the box on the maps' own nodes, and the edges are trimmed below.
  tecX_ = coveringNodes(g.lon1, std::fabs(g.dlon), box_.west, box_.east);
  tecY_ = coveringNodes(g.lat1, std::fabs(g.dlat), box_.south, box_.north);
  // A regional map's nodes beyond its edge do not exist: keep to the map.
  if (!g.wrapsAround()) {
    // Nodes are dropped from either end until the axis lies within the regional map. A wrapping
    // map keeps its longitudes as they are.
    const double lonLo = std::min(g.lon1, g.lon2), lonHi = std::max(g.lon1, g.lon2);
    while (tecX_.first < lonLo - 1e-9) tecX_.first += tecX_.step, --tecX_.count;
    while (tecX_.at(tecX_.count - 1) > lonHi + 1e-9) --tecX_.count;
  }
  while (tecY_.first < latLo - 1e-9) tecY_.first += tecY_.step, --tecY_.count;
  while (tecY_.at(tecY_.count - 1) > latHi + 1e-9) --tecY_.count;
  // Unlike the coarse counts, these counts are not clamped: a box too large to fit is refused
  // instead.
  if (tecX_.count > kMaxNodes || tecY_.count > kMaxNodes) {
    throw optionError(format("the box holds %g x %g nodes of the maps; a TEC map file holds at most 101 "
                             "per axis: choose a smaller --box",
                             tecX_.count, tecY_.count));
  }
}

}  // namespace vprf::prep
