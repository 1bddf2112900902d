#pragma once
// IONEX files (versions 1.0 and 1.1): the two-dimensional vertical-TEC maps
// of a global ionosphere map product, read into memory. The rules the reader
// applies are listed in docs/real-data.md.
#include <string>
#include <string_view>
#include <vector>

namespace vprf {

// The nodes of the maps: latitude rows lat1, lat1 + dlat, ..., lat2 (north to
// south when dlat < 0) and longitude columns lon1, ..., lon2, in degrees.
struct IonexGrid {
  double lat1 = 0.0, lat2 = 0.0, dlat = 0.0;
  double lon1 = 0.0, lon2 = 0.0, dlon = 0.0;
  int latCount = 0;  // rows
  int lonCount = 0;  // values per row

  double latitude(int row) const { return lat1 + row * dlat; }
  double longitude(int column) const { return lon1 + column * dlon; }
  // True when the first and last column are the same meridian (a global map).
  bool wrapsAround() const;
  bool operator==(const IonexGrid&) const = default;
};

struct IonexMap {
  double epoch = 0.0;  // seconds since 2000-01-01 00:00 UTC
  // TEC units, row after row in the file's order (row r at grid.latitude(r),
  // column c at grid.longitude(c): element r * lonCount + c); NaN where the
  // file holds 9999 (no value).
  std::vector<double> tec;
};

struct IonexFile {
  std::string name;
  double version = 0.0;
  IonexGrid grid;
  int announcedMaps = 0;         // '# OF MAPS IN FILE'
  double interval = 0.0;         // 'INTERVAL', seconds (0: not regular)
  // Seconds between maps as the file is written: INTERVAL when two maps lie
  // that far apart, else the shortest step between its maps; a longer step
  // is a gap (a missing map). 0 for one map without INTERVAL.
  double step = 0.0;
  std::vector<IonexMap> maps;    // in file order, epochs increasing
  // Header records that disagree with the maps read (# OF MAPS IN FILE,
  // EPOCH OF FIRST/LAST MAP, INTERVAL): each "NAME: what".
  std::vector<std::string> warnings;
};

// Reads a file; a malformed line throws FatalError "NAME:LINE: what is wrong".
IonexFile readIonex(const std::string& name);
// The same from text already in memory, reported under `name`.
IonexFile parseIonex(std::string_view text, const std::string& name);

}  // namespace vprf
