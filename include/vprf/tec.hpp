#pragma once
// The values of TEC along lines of sight: the field's heights, the ends of a
// line of sight and the line (Ray), the TEC of a path (Tec, SlantTec) and why
// a TEC has no value.
// The field that gives them is vprf/field.hpp.
#include <array>
#include <cstdint>
#include <limits>

namespace vprf {

// The heights (km) of the field: the profiles' lowest and highest heights.
inline constexpr double kFieldBottomHeight = 85.0, kFieldTopHeight = 20000.0;

// The ends a line of sight is drawn between: a receiver from 10 km below
// to 100000 km above the ellipsoid (above the field's top it has no TEC,
// but a reason), a satellite within 100000 km of the Earth's centre (GNSS
// orbits lie near 26600 km, geostationary ones at 42164 km). Farther values
// are faults of the input, not places.
inline constexpr double kLowestReceiver = -10.0;     // km
inline constexpr double kHighestReceiver = 1e5;      // km
inline constexpr double kFarthestSatellite = 1e5;    // km from the centre

// Why a TEC has no value.
enum class TecReason : std::int32_t {
  complete = 0,          // a value
  belowHorizon = 1,      // the line of sight points below the receiver's horizon
  leavesBox = 2,         // a point of the path (or the place) lies outside the maps' box
  receiverAboveTop = 3,  // the receiver is above the top height
  outsideTimeSpan = 4,   // the time lies outside a series' epochs
};
// "complete", "below the horizon", "leaves the box", "receiver above the
// top", "outside the time span".
const char* describe(TecReason reason);

// TEC (TEC units, 1e16 electrons per m^2) of a path and its part above
// 1000 km; both NaN unless reason is complete.
struct Tec {
  double total = std::numeric_limits<double>::quiet_NaN();
  double above1000km = std::numeric_limits<double>::quiet_NaN();
  TecReason reason = TecReason::complete;
};

// A line of sight from a receiver (degrees north and east, km above the
// ellipsoid): by azimuth (degrees clockwise from north) and elevation
// (degrees above the horizon), or to a satellite at ECEF x, y, z (metres).
struct Ray {
  double latitude = 0.0, longitude = 0.0, height = 0.0;
  double azimuth = 0.0, elevation = 90.0;
  bool toSatellite = false;
  std::array<double, 3> satellite{};
  double time = 0.0;  // seconds since 2000 UTC; a FieldSeries takes the field at it
};

// The slant TEC of a ray from the receiver to the satellite or to the top
// height, whichever is nearer, with the ray's azimuth and elevation
// (degrees; for a satellite, as seen from the receiver).
struct SlantTec {
  Tec tec;
  double azimuth = 0.0, elevation = 0.0;
};

}  // namespace vprf
