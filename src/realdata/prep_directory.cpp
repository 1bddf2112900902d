#include <vprf/prep.hpp>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>

#include "common/run_config.hpp"
#include <vprf/giro.hpp>
#include "textio/output_file.hpp"
#include "common/unit_numbers.hpp"
#include "gridfile/grid_text.hpp"
#include "modeldata/index_table_file.hpp"
#include "realdata/index_file.hpp"
#include "realdata/record_text.hpp"
#include "realdata/sounding_file.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexFile = "VPRF.SFK";
const char* const kModelFiles[] = {kIndexFile, "VPRF.CF4", "VPRF.CF5",
                                   "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"};
// The sounding layout switch of a directory with observations: layout A,
// whose time keeps the second and the millisecond.
constexpr double kSoundingLayoutSwitch = -1.0;

InputError optionError(const std::string& what) { return InputError("vprf-prep: " + what); }
PrepArgumentError argumentError(const std::string& what) {
  return PrepArgumentError("vprf-prep: " + what);
}

std::string format(const char* layout, double a, double b = 0, double c = 0, double d = 0) {
  char text[200];
  std::snprintf(text, sizeof text, layout, a, b, c, d);
  return text;
}

// One station: its position and its usable records from all its files.
struct Station {
  std::string key;  // URSI code, or the position when the export names none
  GiroStation site;
  std::vector<GiroRecord> records;  // in time order
};

// The nodes of one axis of the TEC map files: first, step and count.
struct Axis {
  double first = 0.0, step = 0.0;
  int count = 0;
  double at(int k) const { return first + k * step; }
};

// The map nodes that cover lo..hi (step > 0): from the node at or below lo
// to the node at or above hi.
Axis coveringNodes(double origin, double step, double lo, double hi) {
  const double k0 = std::floor((lo - origin) / step + 1e-9);
  const double k1 = std::ceil((hi - origin) / step - 1e-9);
  return {origin + k0 * step, step, static_cast<int>(k1 - k0) + 1};
}

class Preparer {
 public:
  Preparer(const PrepOptions& options, std::ostream& progress, std::ostream& warnings)
      : o_(options), progress_(progress), warnings_(warnings) {}

  PrepSummary run() {
    checkOutDir();
    readMaps();
    readStations();
    leaveOutRecordsWithoutMaps();
    readSoundings();
    chooseSpan();
    chooseBox();
    const bool soundings = !o_.soundingFiles.empty();
    const bool maps = o_.layout == PrepLayout::maps || soundings ||
                      (o_.layout == PrepLayout::automatic && stations_.size() > 1);
    if (maps) planMapFiles();
    if (soundings) selection_.emplace(std::move(observations_), box_);
    Staging staging(o_.outDir, existed_, o_.force);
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
    writeWholeFile((stage_ / "VPRF.INI").string(), configText(soundings ? 3 : maps ? 2 : 0));
    if (selection_) {
      summary_.soundingsOutsideBox = selection_->outsideBox();
      summary_.soundingsNearNoEpoch = selection_->unused();
    }
    checkpoint();
    staging.publish();
    return summary_;
  }

 private:
  // The temporary directory beside outDir, ".NAME.vprf-prep-XXXXXX", locked
  // (flock on the directory) for as long as the run lives; removed unless
  // published. Such directories that nobody holds locked (runs that were
  // killed) are removed first: a lock, unlike a process id, is not mistaken
  // across PID namespaces or after the id is reused.
  class Staging {
   public:
    Staging(const std::string& outDir, bool existed, bool force) : outDir_(outDir), existed_(existed), force_(force) {
      // A link at outDir stays: the directory it names is replaced.
      std::error_code unresolved;
      if (existed) target_ = fs::canonical(fs::path(outDir), unresolved);
      if (!existed || unresolved) target_ = fs::absolute(fs::path(outDir)).lexically_normal();
      if (!target_.has_filename()) target_ = target_.parent_path();
      const fs::path parent = target_.parent_path();
      // Within the folder's limit on names: the name shortened to leave room.
      long limit = pathconf(parent.c_str(), _PC_NAME_MAX);
      if (limit < 32) limit = 255;
      const std::string name = target_.filename().string();
      const std::string kept = name.substr(0, std::min(name.size(), static_cast<std::size_t>(limit) - 23));
      const std::string prefix = "." + kept + ".vprf-prep-";
      removeStale(parent, prefix);
      // Made under a name no other run takes for stale, locked, then renamed:
      // the lock goes with the directory.
      std::string made = (parent / ("." + kept + ".vprf-prep~XXXXXX")).string();
      if (mkdtemp(made.data()) == nullptr) throw fail(parent, errno);
      lock_ = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        rmdir(made.c_str());
        throw fail(made, error);
      }
      path_ = parent / (prefix + made.substr(made.size() - 6));
      if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        rmdir(made.c_str());
        throw fail(path_, error);
      }
    }
    ~Staging() {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
      if (lock_ >= 0) close(lock_);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const fs::path& path() const { return path_; }

    // Puts the finished directory in place of outDir in one step. A new
    // outDir is renamed into place only while the name is still free; one
    // that appeared meanwhile is left as it is. An existing outDir is
    // exchanged with the new one and then checked where nobody else names
    // it: still empty, or (with --force) still a working directory, else it
    // is exchanged back. The old content goes with the temporary directory.
    void publish() {
      if (existed_ && renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        if (replaceable(path_)) return;
        renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
        throw changed("changed");
      }
      // outDir is new, or was removed meanwhile.
      if (!existed_ || errno == ENOENT) {
        if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno == EEXIST || errno == ENOTEMPTY) throw changed("appeared");
        if (errno != EINVAL && errno != ENOSYS) throw fail(target_, errno);
        // A file system without RENAME_NOREPLACE: rename(2) replaces an
        // empty directory at most.
        if (std::rename(path_.c_str(), target_.c_str()) == 0) return;
        if (errno == EEXIST || errno == ENOTEMPTY || errno == ENOTDIR) throw changed("appeared");
        throw fail(target_, errno);
      }
      if (errno != EINVAL && errno != ENOSYS) throw fail(target_, errno);
      // A file system that cannot exchange: outDir is moved aside, checked
      // and put back if it may not be replaced or the new one cannot take
      // its place.
      const fs::path aside = path_.string() + ".old";
      if (std::rename(target_.c_str(), aside.c_str()) != 0) throw fail(target_, errno);
      if (!replaceable(aside)) {
        std::rename(aside.c_str(), target_.c_str());
        throw changed("changed");
      }
      if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        std::rename(aside.c_str(), target_.c_str());
        throw fail(target_, error);
      }
      std::rename(aside.c_str(), path_.c_str());  // removed with the temporary directory
    }

   private:
    static OutputError fail(const fs::path& name, int error) {
      return OutputError("Output error on directory '" + name.string() + "': " + std::strerror(error));
    }
    InputError changed(const char* how) const {
      return InputError("vprf-prep: --out " + outDir_ + " " + how +
                        " while the run worked: left as it is, nothing written");
    }
    // What may be replaced: an empty directory, or with --force a working
    // directory (one holding VPRF.INI).
    bool replaceable(const fs::path& dir) const {
      std::error_code error;
      if (!fs::is_directory(fs::symlink_status(dir, error))) return false;
      if (fs::is_empty(dir, error) && !error) return true;
      return force_ && fs::is_regular_file(fs::symlink_status(dir / "VPRF.INI", error));
    }
    // "PREFIX??????" directories of `parent` that no run holds locked.
    static void removeStale(const fs::path& parent, const std::string& prefix) {
      std::error_code error;
      for (auto entry = fs::directory_iterator(parent, error); !error && entry != fs::directory_iterator();
           entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = open(entry->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
          std::error_code ignored;
          fs::remove_all(entry->path(), ignored);
        }
        close(fd);
      }
    }
    std::string outDir_;  // as given
    fs::path target_, path_;
    bool existed_, force_;
    int lock_ = -1;
  };

  void checkOutDir() {
    if (o_.outDir.empty()) throw optionError("--out DIR is required");
    std::error_code error;
    const fs::path out(o_.outDir);
    existed_ = fs::exists(out, error);
    if (!existed_ && fs::is_symlink(fs::symlink_status(out, error))) {
      throw optionError("--out " + o_.outDir + " is a symbolic link to nothing");
    }
    if (!existed_) return;
    if (!fs::is_directory(out, error)) throw optionError("--out " + o_.outDir + " is not a directory");
    // Whatever is replaced goes as a whole: never with an input or the
    // current directory in it.
    const fs::path home = fs::weakly_canonical(out, error);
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
    std::vector<std::string> inputs = o_.ionexFiles;
    inputs.insert(inputs.end(), o_.giroFiles.begin(), o_.giroFiles.end());
    inputs.insert(inputs.end(), o_.soundingFiles.begin(), o_.soundingFiles.end());
    inputs.push_back(o_.modelsDir);
    for (const std::string& input : inputs) {
      if (inside(input)) throw optionError("--out " + o_.outDir + " holds the input " + input);
    }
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
  void checkpoint() const {
    if (o_.stopSignal != nullptr && *o_.stopSignal != 0) throw PrepInterrupted(*o_.stopSignal);
  }

  void readMaps() {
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
    maps_ = mergeIonex(std::move(files));
    for (const TecGap& gap : maps_.gaps) {
      warnings_ << "vprf-prep: warning: no TEC map from " << isoMinute(gap.from) << " to " << isoMinute(gap.to)
                << " (a missing map or day): TEC is not interpolated across it; records and epochs "
                   "in between are left out\n";
    }
  }

  // The gap of the maps strictly around an instant, or none.
  const TecGap* gapAround(double t) const {
    for (const TecGap& gap : maps_.gaps) {
      if (gap.from < t && t < gap.to) return &gap;
    }
    return nullptr;
  }

  // Records before the first or after the last map are counted outside the
  // time span, those in a gap of the maps without TEC; neither may take an
  // epoch from a record that has maps around it.
  void leaveOutRecordsWithoutMaps() {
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

  void readStations() {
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
      const std::string key =
          !site.code.empty() ? site.code : format("%.2f_%.2f", site.latitude, site.longitude);
      auto [found, added] = byKey.emplace(key, stations_.size());
      if (added) stations_.push_back({key, site, {}});
      Station& station = stations_[found->second];
      summary_.recordsRead += static_cast<long>(file.records.size()) + file.duplicates;
      summary_.duplicateTimes += file.duplicates;
      long used = 0;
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
      std::stable_sort(s.records.begin(), s.records.end(),
                       [](const GiroRecord& a, const GiroRecord& b) { return a.time < b.time; });
      const auto end = std::unique(s.records.begin(), s.records.end(),
                                   [](const GiroRecord& a, const GiroRecord& b) { return a.time == b.time; });
      summary_.duplicateTimes += s.records.end() - end;
      s.records.erase(end, s.records.end());
    }
    summary_.stations = static_cast<int>(stations_.size());
    if (stations_.empty()) {
      std::string names;
      for (const std::string& name : summary_.noDataFiles) names += (names.empty() ? "" : ", ") + name;
      throw optionError("no --giro file holds data (" + names + "); nothing to prepare");
    }
  }

  // The observations of all --soundings files, their profiles numbered over
  // all files from 1.
  void readSoundings() {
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

  void chooseSpan() {
    from_ = o_.from.value_or(maps_.first());
    to_ = o_.to.value_or(maps_.last());
    if (from_ > to_) {
      throw argumentError("--from " + isoMinute(from_) + " is after --to " + isoMinute(to_));
    }
    if (from_ < maps_.first() || to_ > maps_.last()) {
      throw optionError("--from " + isoMinute(from_) + " --to " + isoMinute(to_) +
                        " is not within the maps' span, " + isoMinute(maps_.first()) + " to " +
                        isoMinute(maps_.last()) + " (TEC is not extrapolated in time)");
    }
    if (o_.everyMinutes < 1) throw argumentError("--every must be at least 1 minute");
  }

  // The longitudes and latitudes the maps cover (a global map: every longitude).
  bool covers(const PrepBox& b) const {
    const IonexGrid& g = maps_.grid;
    const double latLo = std::min(g.lat1, g.lat2), latHi = std::max(g.lat1, g.lat2);
    const double lonLo = std::min(g.lon1, g.lon2), lonHi = std::max(g.lon1, g.lon2);
    const bool lonOk = g.wrapsAround() || (b.west >= lonLo - 1e-9 && b.east <= lonHi + 1e-9);
    return lonOk && b.south >= latLo - 1e-9 && b.north <= latHi + 1e-9;
  }

  void chooseBox() {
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
      box_ = {std::max(x.first, lonLo), std::min(x.at(x.count - 1), lonHi),
              std::max(y.first, latLo), std::min(y.at(y.count - 1), latHi)};
    }
    coarseNx_ = std::clamp(static_cast<int>(std::lround((box_.east - box_.west) / dlon)) + 1, kMinNodes, kMaxNodes);
    coarseNy_ = std::clamp(static_cast<int>(std::lround((box_.north - box_.south) / dlat)) + 1, kMinNodes, kMaxNodes);
    fineNx_ = o_.fineNx.value_or(std::min(kMaxNodes, (coarseNx_ - 1) * 5 + 1));
    fineNy_ = o_.fineNy.value_or(std::min(kMaxNodes, (coarseNy_ - 1) * 5 + 1));
    if (fineNx_ < kMinNodes || fineNx_ > kMaxNodes || fineNy_ < kMinNodes || fineNy_ > kMaxNodes) {
      throw argumentError("--nodes NX NY must lie between 2 and 101");
    }
  }

  // The TEC map files hold the maps' own nodes over the box.
  void planMapFiles() {
    const IonexGrid& g = maps_.grid;
    const double latLo = std::min(g.lat1, g.lat2), latHi = std::max(g.lat1, g.lat2);
    tecX_ = coveringNodes(g.lon1, std::fabs(g.dlon), box_.west, box_.east);
    tecY_ = coveringNodes(g.lat1, std::fabs(g.dlat), box_.south, box_.north);
    // A regional map's nodes beyond its edge do not exist: keep to the map.
    if (!g.wrapsAround()) {
      const double lonLo = std::min(g.lon1, g.lon2), lonHi = std::max(g.lon1, g.lon2);
      while (tecX_.first < lonLo - 1e-9) tecX_.first += tecX_.step, --tecX_.count;
      while (tecX_.at(tecX_.count - 1) > lonHi + 1e-9) --tecX_.count;
    }
    while (tecY_.first < latLo - 1e-9) tecY_.first += tecY_.step, --tecY_.count;
    while (tecY_.at(tecY_.count - 1) > latHi + 1e-9) --tecY_.count;
    if (tecX_.count > kMaxNodes || tecY_.count > kMaxNodes) {
      throw optionError(format("the box holds %g x %g nodes of the maps; a TEC map file holds at most 101 "
                               "per axis: choose a smaller --box",
                               tecX_.count, tecY_.count));
    }
  }

  void copyModels() {
    for (const char* name : kModelFiles) {
      checkpoint();
      const fs::path from = fs::path(o_.modelsDir) / name;
      if (!fs::is_regular_file(from)) {
        throw optionError("the model data directory " + o_.modelsDir + " has no " + name);
      }
      const bool indices = name == std::string_view(kIndexFile);
      writeWholeFile((stage_ / name).string(),
                     indices && !o_.indicesFile.empty() ? convertedIndices() : readWholeFile(from.string()));
    }
    // The dates the directory's index file gives, as vprf reads it.
    std::ostringstream ignored;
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
  std::string convertedIndices() {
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
  std::optional<double> recordTec(const Station& s, const GiroRecord& r) {
    const TecValue v = interpolateTec(maps_, s.site.latitude, s.site.longitude, r.time, o_.timeInterpolation);
    if (v.status == TecStatus::ok) return v.tec;
    ++summary_.missingTec;
    warnings_ << "vprf-prep: " << s.key << " " << isoMinute(r.time) << ": no TEC at the station ("
              << noTecReason(s.site, v.status) << "); record left out\n";
    return std::nullopt;
  }

  std::string noTecReason(const GiroStation& site, TecStatus status) const {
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
        if (mapTec(g, maps_.maps.front(), site.latitude, site.longitude).status == TecStatus::outsideLongitudes) {
          return format("outside the regional maps' longitudes, %g to %g E", std::min(g.lon1, g.lon2),
                        std::max(g.lon1, g.lon2));
        }
        return "off the regional maps when turned with the Earth; try --time-interpolation linear";
      case TecStatus::outsideTime:
        return "outside the maps' time span";
      case TecStatus::inGap:
        return "in a gap of the maps";
      case TecStatus::ok:
        break;
    }
    return "";
  }

  static std::string seriesLine(const CivilTime& t, const Station& s, const GiroRecord& r, int number,
                                double tec, double carried) {
    char line[200];
    std::snprintf(line, sizeof line, "%4d %2d %2d %2d %2d %7.2f %7.2f %6.3f %6.1f %3d %7.3f %5.1f\n",
                  t.year, t.month, t.day, t.hour, t.minute, s.site.latitude, s.site.longitude, r.foF2,
                  r.hmF2, number, tec, carried);
    return line;
  }

  std::vector<std::string> writeMapsLayout() {
    fs::create_directories(stage_ / "tec");
    fs::create_directories(stage_ / "tid");
    const double step = 60.0 * o_.everyMinutes;
    const int epochs = static_cast<int>(std::floor((to_ - from_) / step + 1e-9)) + 1;
    const int report = std::max(1, epochs / 10);
    std::vector<std::vector<bool>> taken(stations_.size());
    for (std::size_t s = 0; s < stations_.size(); ++s) taken[s].assign(stations_[s].records.size(), false);
    std::vector<std::string> jobs;
    for (int e = 0; e < epochs; ++e) {
      checkpoint();
      const double t = from_ + e * step;
      const std::string stamp = fileStamp(t);
      std::string tecFile;
      if (!tecMapText(t, tecFile)) continue;
      // Each station's record nearest the epoch within half a step.
      std::string series;
      long epochRecords = 0;
      const CivilTime civil = civilTime(t);
      for (std::size_t s = 0; s < stations_.size(); ++s) {
        const Station& station = stations_[s];
        const auto& records = station.records;
        std::size_t best = records.size();
        for (std::size_t k = 0; k < records.size(); ++k) {
          const double distance = std::fabs(records[k].time - t);
          if (distance <= step / 2 && (best == records.size() || distance < std::fabs(records[best].time - t))) {
            best = k;
          }
        }
        if (best == records.size()) continue;
        taken[s][best] = true;
        const GiroRecord& r = records[best];
        const std::optional<double> tec = recordTec(station, r);
        if (!tec) continue;
        series += seriesLine(civil, station, r, static_cast<int>(s) + 1, *tec, (r.time - t) / 60.0);
        ++summary_.recordsUsed;
        ++epochRecords;
      }
      if (series.empty()) {
        warnings_ << "vprf-prep: epoch " << isoMinute(t)
                  << ": no station record within half a step; epoch left out\n";
        ++summary_.epochsLeftOut;
        continue;
      }
      writeWholeFile((stage_ / "tec" / ("T" + stamp + ".dat")).string(), tecFile);
      if (!series.empty()) writeWholeFile((stage_ / "tid" / ("I" + stamp + ".dat")).string(), series);
      if (selection_) writeSoundingFile(t, stamp);
      jobs.push_back("tec/T" + stamp + ".dat");
      ++summary_.epochsWritten;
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
  void writeSoundingFile(double t, const std::string& stamp) {
    const double window = 60.0 * o_.soundingWindowMinutes.value_or(o_.everyMinutes / 2.0);
    const std::span<const ObservedPoint> points = selection_->near(t, window);
    std::vector<std::int32_t> profiles;
    for (const ObservedPoint& p : points) profiles.push_back(p.profile);
    std::sort(profiles.begin(), profiles.end());
    const long distinct = std::unique(profiles.begin(), profiles.end()) - profiles.begin();
    summary_.soundingsPerEpoch.push_back({t, static_cast<long>(points.size()), distinct});
    summary_.soundingPointsWritten += static_cast<long>(points.size());
    writeWholeFile((stage_ / "dmt" / ("D" + stamp + ".dat")).string(),
                   soundingFileText(points, soundingLayout(kSoundingLayoutSwitch)));
  }

  // The TEC map file of an epoch in tenths of TEC units; false (reported)
  // when the epoch lies in a gap of the maps or a node has no value.
  bool tecMapText(double t, std::string& text) {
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
        const TecValue v = interpolateTec(maps_, tecY_.at(j), tecX_.at(i), t, o_.timeInterpolation);
        if (v.status != TecStatus::ok) {
          ++missing;
          continue;
        }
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
    const GridBox box{tecX_.count, tecY_.count, tecX_.first, tecX_.at(tecX_.count - 1), tecY_.first,
                      tecY_.at(tecY_.count - 1)};
    text = vprf::tecMapText(box, values);
    return true;
  }

  // A station's name in its file names: letters, digits, '-' and '_'.
  static std::string fileName(const std::string& key) {
    std::string name;
    for (char c : key) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_';
      name += plain ? c : '_';
    }
    return name.substr(0, 60);
  }

  std::vector<std::string> writeSeriesLayout() {
    fs::create_directories(stage_ / "tid");
    std::vector<std::string> jobs;
    std::map<std::string, int> namesUsed;
    for (std::size_t s = 0; s < stations_.size(); ++s) {
      checkpoint();
      const Station& station = stations_[s];
      std::string series;
      for (const GiroRecord& r : station.records) {
        if (r.time < from_ || r.time > to_) {
          ++summary_.outsideTimeSpan;
          continue;
        }
        const std::optional<double> tec = recordTec(station, r);
        if (!tec) continue;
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
      if (namesUsed[name]++ > 0) name += "_" + std::to_string(namesUsed[name]);
      writeWholeFile((stage_ / "tid" / ("I" + name + ".dat")).string(), series);
      jobs.push_back("tec/T" + name + ".dat");
      ++summary_.epochsWritten;
    }
    return jobs;
  }

  // The configuration: the fit and map settings at their defaults, the
  // run mode, the box and the node counts chosen.
  std::string configText(int runMode) const {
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
    const std::string_view mode =
        runMode == 3   ? "   run mode 3: station series to maps, observations compared with them (layout A)"
        : runMode == 2 ? "   run mode 2: station series straight to maps"
                       : "   run mode 0: one output line per station record";
    return runConfigText(config, TextSlots(),
                         {mode, "   map box: west east south north (degrees)", "   node counts: coarse nx ny, fine nx ny"});
  }

  const PrepOptions& o_;
  std::ostream& progress_;
  std::ostream& warnings_;
  PrepSummary summary_;
  TecMaps maps_;
  std::vector<Station> stations_;
  double from_ = 0.0, to_ = 0.0;
  PrepBox box_;
  int coarseNx_ = 0, coarseNy_ = 0, fineNx_ = 0, fineNy_ = 0;
  Axis tecX_, tecY_;
  fs::path stage_;
  bool existed_ = false;  // outDir at the start
  IndexTable indexDates_;
  std::vector<ObservedPoint> observations_;  // until the box is known
  std::optional<SoundingSelection> selection_;
};

}  // namespace

PrepSummary prepareDirectory(const PrepOptions& options, std::ostream& progress, std::ostream& warnings) {
  return Preparer(options, progress, warnings).run();
}

std::string summaryText(const PrepSummary& s, const PrepOptions& options) {
  std::string text = "vprf-prep: summary\n";
  text += "  stations: " + std::to_string(s.stations) + "\n";
  text += "  records read: " + std::to_string(s.recordsRead) + ", written: " + std::to_string(s.recordsUsed) + "\n";
  text += "  records left out: " + std::to_string(s.withoutFoF2) + " without foF2, " +
          std::to_string(s.withoutHmF2) + " without hmF2, " + std::to_string(s.belowConfidence) +
          " scored below " + std::to_string(options.minConfidence) + ", " +
          std::to_string(s.duplicateTimes) + " at a time already read, " +
          std::to_string(s.outsideTimeSpan) + " outside the time span, " + std::to_string(s.missingTec) +
          " without TEC, " + std::to_string(s.notNearAnEpoch) + " near no epoch\n";
  text += "  files without data: " + std::to_string(s.noDataFiles.size());
  for (std::size_t k = 0; k < s.noDataFiles.size(); ++k) {
    text += (k == 0 ? " (" : ", ") + s.noDataFiles[k] + (k + 1 == s.noDataFiles.size() ? ")" : "");
  }
  text += "\n";
  text += "  jobs written: " + std::to_string(s.epochsWritten) + ", epochs left out: " +
          std::to_string(s.epochsLeftOut) + " (TEC map nodes without value: " +
          std::to_string(s.nodesMissingTec) + ")\n";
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
  if (s.recordsOnMissingDates > 0 || s.epochsOnMissingDates > 0) {
    text += "  on dates VPRF.SFK does not give (activity indices taken as 0): " +
            std::to_string(s.recordsOnMissingDates) + " of the records written, " +
            std::to_string(s.epochsOnMissingDates) + " map epochs with all their nodes" +
            (options.indicesFile.empty() ? "; --indices FILE brings in the published indices" : "") + "\n";
  }
  text += "  next: cd " + options.outDir + " && vprf\n";
  text += "  (vprf --solver root fits every profile to its TEC where the default search may\n"
          "   end short of it; see \"Choosing the solver\" in the user guide)\n";
  return text;
}

}  // namespace vprf
