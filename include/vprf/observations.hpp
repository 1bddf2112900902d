#pragma once
// Point observations of electron density to compare with the maps:
// radio-occultation profiles in ionPrf netCDF files (one profile a file,
// every level at its own latitude and longitude) and plain CSV tables of
// points (radar profiles, in-situ densities, anything reduced to time,
// place, height and density).
//
// Points that cannot be compared are left out while reading and counted by
// reason; a file that cannot be read at all throws InputError naming the
// file and the variable, attribute or line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vprf/errors.hpp>

namespace vprf {

// One observation.
struct ObservedPoint {
  double time = 0.0;       // seconds since 2000-01-01 00:00 UTC
  double latitude = 0.0;   // degrees north, -90..90
  double longitude = 0.0;  // degrees east, as the file gives it (-180..360)
  double height = 0.0;     // km above mean sea level, 85..20000
  double density = 0.0;    // electrons per cm^3, above 0 and at most 1e8
  std::int32_t profile = 0;  // the profile it belongs to, from 0 within its file
};

// Heights and densities a point must have to be compared.
inline constexpr double kLowestObservation = 85.0;       // km
inline constexpr double kHighestObservation = 20000.0;   // km
inline constexpr double kLargestDensity = 1e8;           // electrons per cm^3

// Points left out while reading, by reason (each point counts once, for the
// first reason in this order).
struct PointsLeftOut {
  long missing = 0;             // NaN, infinite, a fill value or outside the variable's valid range
  long offTheGlobe = 0;         // latitude beyond +-90 or longitude outside -180..360
  long densityNotPositive = 0;  // 0 or below (retrieval noise near an occultation's bottom)
  long densityTooLarge = 0;     // above 1e8 per cm^3
  long heightOutside = 0;       // below 85 km or above 20000 km
  long total() const { return missing + offTheGlobe + densityNotPositive + densityTooLarge + heightOutside; }
  PointsLeftOut& operator+=(const PointsLeftOut& other);
};

// The points of one file, in file order.
struct ObservationFile {
  std::string name;
  std::vector<ObservedPoint> points;  // those kept
  std::int32_t profiles = 0;          // an ionPrf file: 1; a table: runs of rows of one time
  long pointsRead = 0;                // kept and left out
  PointsLeftOut leftOut;
};

// Reads an ionPrf file (netCDF, plain, .gz or .Z): the time from the global
// attributes year, month, day, hour, minute and second (UTC), the points
// from the variables MSL_alt (km), GEO_lat, GEO_lon (degrees) and ELEC_dens
// (per cm^3), one value per level.
ObservationFile readIonPrf(const std::string& name);

// Reads a CSV table of points (plain, .gz or .Z): a header line naming the
// columns time (ISO 8601 UTC, "2017-03-16T12:00:15", fraction and "Z"
// optional), latitude, longitude (degrees), height (km) and density (per
// cm^3) in any order among others; then one point a line. Lines starting
// with '#' and blank lines are skipped. An empty field, "nan" or "NaN" is a
// missing value, counted; any other field that is no number throws.
ObservationFile readPointTable(const std::string& name);

// Either of the two, told by the (uncompressed) content: a netCDF file is an
// ionPrf file, anything else a CSV table.
ObservationFile readObservations(const std::string& name);

// The same for a file's content already in memory (uncompressed), reported
// under `name`.
ObservationFile parseIonPrf(const std::string& content, const std::string& name);
ObservationFile parsePointTable(std::string_view content, const std::string& name);

}  // namespace vprf
