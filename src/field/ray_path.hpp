#pragma once
// Straight lines of sight above the WGS84 ellipsoid: a receiver at a
// geodetic latitude, longitude and height, a direction given by azimuth and
// elevation or by a satellite's Earth-centred, Earth-fixed (ECEF) position,
// and the points along the line by their distance from the receiver.
// Bending of the rays by the ionosphere is neglected (below 0.1 % of the
// TEC above 1 GHz).
#include <GeographicLib/Geocentric.hpp>

#include <vprf/tec.hpp>

namespace vprf {

// A place on or above the ellipsoid: degrees north and east, km above it.
struct GeodeticPoint {
  double latitude = 0.0, longitude = 0.0, height = 0.0;
};

// The geodetic latitude, longitude and height of ECEF x, y, z (metres) by
// two steps of Bowring's iteration, with a certificate: the point of the
// result lies within kCertifiedMiss of (x, y, z) (the check's own roundings
// stay below 1e-7 m). The height, the distance
// to the ellipsoid (1-Lipschitz above it), is then within kCertifiedMiss of
// the true one, and the latitude within kCertifiedMiss / (a (1 - e^2)) rad
// (the smallest radius of curvature of the meridian). False, leaving
// `point` alone, where the certificate fails, below the ellipsoid or within
// kSmallestAxisDistance of the polar axis; GeographicLib's conversion is
// then used.
inline constexpr double kCertifiedMiss = 1e-6;         // m
inline constexpr double kSmallestAxisDistance = 1e3;   // m
bool fastGeodetic(double x, double y, double z, GeodeticPoint& point);

class RayPath {
 public:
  // From a receiver along azimuth (degrees clockwise from north) and
  // elevation (degrees above the plane tangent to the ellipsoid).
  static RayPath fromDirection(const GeodeticPoint& receiver, double azimuth, double elevation);
  // From a receiver to a satellite at ECEF x, y, z (metres); the path ends
  // at the satellite.
  static RayPath toSatellite(const GeodeticPoint& receiver, const double satellite[3]);

  // The point `distance` km from the receiver along the path.
  GeodeticPoint at(double distance) const;
  // Its height alone (km), at(distance).height without the angles.
  double heightAt(double distance) const;
  // The distance (km) at which the path reaches `height` km, for a height
  // not below the receiver's; refined on the ellipsoid to 1e-9 km.
  double distanceToHeight(double height) const;
  // The same from the spherical Earth through the receiver (radius: its
  // distance from the centre less its height); exact for a vertical path,
  // otherwise within a few km, enough to place breaks of the integral.
  double sphericalDistanceToHeight(double height) const;

  const GeodeticPoint& receiver() const { return receiver_; }
  double azimuth() const { return azimuth_; }      // degrees, 0..360
  double elevation() const { return elevation_; }  // degrees, -90..90
  // km to the satellite; infinite for a path by direction.
  double length() const { return length_; }

 private:
  RayPath(const GeodeticPoint& receiver, const double origin[3], const double direction[3], double azimuth,
          double elevation, double length);
  GeodeticPoint receiver_;
  double origin_[3];     // ECEF metres
  double direction_[3];  // ECEF unit vector
  double azimuth_, elevation_, length_;
  double centreDistance_;  // km from the Earth's centre to the receiver
  double sinElevation_, cosElevation_;

  void ecef(double distance, double point[3]) const;  // metres
};

}  // namespace vprf
