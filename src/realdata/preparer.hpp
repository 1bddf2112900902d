#pragma once
// The preparation of a working directory (vprf-prep) as one run over its
// steps: the plan (inputs read, time span, box and nodes chosen;
// prep_plan.cpp), the layouts written into the staging directory
// (prep_layouts.cpp), the staging itself (prep_staging.hpp) and, apart, the
// summary (prep_summary.cpp).
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <vprf/giro.hpp>
#include <vprf/prep.hpp>

#include "modeldata/model_tables.hpp"
#include "realdata/sounding_file.hpp"
#include "realdata/utc_time.hpp"

namespace vprf::prep {

inline InputError optionError(const std::string& what) { return InputError("vprf-prep: " + what); }
inline PrepArgumentError argumentError(const std::string& what) {
  return PrepArgumentError("vprf-prep: " + what);
}

// printf of up to four numbers.
std::string format(const char* layout, double a, double b = 0, double c = 0, double d = 0);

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

class Preparer {
 public:
  Preparer(const PrepOptions& options, std::ostream& progress, std::ostream& warnings)
      : o_(options), progress_(progress), warnings_(warnings) {}

  PrepSummary run();

 private:
  // The plan (prep_plan.cpp).
  void checkOutDir();
  // Stops the preparation when a signal asked for it (the temporary
  // directory goes with the stack).
  void checkpoint() const;
  void readMaps();
  // The gap of the maps strictly around an instant, or none.
  const TecGap* gapAround(double t) const;
  // Records before the first or after the last map are counted outside the
  // time span, those in a gap of the maps without TEC; neither may take an
  // epoch from a record that has maps around it.
  void leaveOutRecordsWithoutMaps();
  void readStations();
  // The observations of all --soundings files, their profiles numbered over
  // all files from 1.
  void readSoundings();
  void chooseSpan();
  // The longitudes and latitudes the maps cover (a global map: every longitude).
  bool covers(const PrepBox& b) const;
  void chooseBox();
  // The TEC map files hold the maps' own nodes over the box.
  void planMapFiles();

  // The layouts (prep_layouts.cpp).
  void copyModels();
  // The daily index file from the public index file, for the days of the
  // span; the days it does not give in full are reported.
  std::string convertedIndices();
  // TEC at a station record, or nothing (counted and reported) when the
  // maps give none. Records outside the maps' time span and in their gaps
  // are left out before.
  std::optional<double> recordTec(const Station& s, const GiroRecord& r);
  std::string noTecReason(const GiroStation& site, TecStatus status) const;
  static std::string seriesLine(const CivilTime& t, const Station& s, const GiroRecord& r, int number,
                                double tec, double carried);
  std::vector<std::string> writeMapsLayout();
  // The epoch's sounding file, written also when no point falls in its
  // window (the job then compares none, without a missing-file line).
  void writeSoundingFile(double t, const std::string& stamp);
  // The TEC map file of an epoch in tenths of TEC units; false (reported)
  // when the epoch lies in a gap of the maps or a node has no value.
  bool tecMapText(double t, std::string& text);
  // A station's name in its file names: letters, digits, '-' and '_'.
  static std::string fileName(const std::string& key);
  std::vector<std::string> writeSeriesLayout();
  // The configuration: the fit and map settings at their defaults, the
  // run mode, the box and the node counts chosen.
  std::string configText(int runMode) const;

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
  std::filesystem::path stage_;
  bool existed_ = false;  // outDir at the start
  IndexTable indexDates_;
  std::vector<ObservedPoint> observations_;  // until the box is known
  std::optional<SoundingSelection> selection_;
};

}  // namespace vprf::prep
