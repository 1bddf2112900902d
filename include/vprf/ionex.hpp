#pragma once
// IONEX files (versions 1.0 and 1.1): the two-dimensional vertical-TEC maps
// of a global ionosphere map product, read into memory, and vertical TEC at
// any place and time interpolated from them: bilinear in space from the four
// surrounding nodes, and in time between the two maps around the instant,
// optionally with the maps turned with the Earth (the ionosphere follows the
// Sun, so a map is read at the longitude that had the same local time at its
// own epoch). The format and the three ways of interpolating in time are
// those of the IONEX description (S. Schaer, W. Gurtner, J. Feltens, IONEX:
// The IONosphere Map EXchange Format Version 1, 1998); the rules the reader
// applies are listed in docs/real-data.md.
//
// Units: TEC in TEC units (1e16 electrons per m^2), angles in degrees,
// times in seconds since 2000-01-01 00:00 UTC (vprf/time.hpp). Plain, gzip
// (.gz) and compress (.Z) files are read alike. A file that cannot be read or
// a malformed line throws vprf::InputError "NAME:LINE: what is wrong".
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

// Reads a file; a malformed line throws InputError "NAME:LINE: what is wrong".
IonexFile readIonex(const std::string& name);
// The same from text already in memory, reported under `name`.
IonexFile parseIonex(std::string_view text, const std::string& name);

enum class TimeInterpolation {
  rotated,  // maps shifted by the Earth's rotation, then weighted linearly
  linear,   // weighted linearly in time, no shift
  nearest,  // the map closest in time (the earlier one at equal distance)
};

// Two consecutive maps further apart than their files' step between maps
// (a missing map, a missing day): TEC is never interpolated across it.
struct TecGap {
  double from = 0.0, to = 0.0;  // the epochs of the maps on either side, seconds since 2000
};

// The maps of one or more files on one grid, in time order.
struct TecMaps {
  IonexGrid grid;
  std::vector<IonexMap> maps;
  std::vector<TecGap> gaps;  // in time order
  double first() const { return maps.front().epoch; }
  double last() const { return maps.back().epoch; }
};

// Merges the files of one product: files on one grid that follow each other
// in time, in whatever order they are given. Where one file's last epoch is
// the next file's first (the last map of one day is the first map of the
// next), the map of the file that starts later is kept. Steps between
// consecutive maps longer than their files' step (IonexFile::step, the
// larger of the two files' across a file boundary) are gaps. Throws
// InputError "NAME: ..." for files on different grids, and for two files
// that overlap by more than that one shared epoch (or start at the same
// epoch): two products, or one day given twice, naming both files and the
// span they share.
TecMaps mergeIonex(std::vector<IonexFile> files);

enum class TecStatus {
  ok,
  missing,            // a node it is interpolated from holds no value (9999)
  outsideLatitudes,   // poleward of the maps' first or last row
  outsideLongitudes,  // off a regional map (turned with the Earth: its meridian is)
  outsideTime,        // before the first or after the last map
  inGap,              // between two maps of a gap (TecMaps::gaps)
};

struct TecValue {
  double tec = 0.0;  // TEC units, when status is ok
  TecStatus status = TecStatus::ok;
};

// One map at a place: with p and q the fractional distances in longitude and
// latitude from node (i, j), E = (1-p)(1-q) E00 + p(1-q) E10 + q(1-p) E01 +
// p q E11. A node with weight 0 is not used (so a place on a node reads that
// node alone). On a global grid longitudes wrap around.
TecValue mapTec(const IonexGrid& grid, const IonexMap& map, double latitude, double longitude);

// TEC at a place and instant (seconds since 2000-01-01). Between consecutive
// maps Ti <= t < Ti+1 the two values are weighted by (Ti+1 - t) and (t - Ti);
// `rotated` reads map i at longitude + 360 (t - Ti) / 86400 s. At an epoch the
// value is that map's. Outside the first and last epoch: outsideTime, never
// an extrapolated value; strictly inside a gap: inGap.
TecValue interpolateTec(const TecMaps& maps, double latitude, double longitude, double time,
                        TimeInterpolation method);

// "rotated", "linear", "nearest"; false for any other name.
bool parseTimeInterpolation(const std::string& name, TimeInterpolation& method);

}  // namespace vprf
