#pragma once
// Straight lines of sight above the WGS84 ellipsoid: a receiver at a
// geodetic latitude, longitude and height, a direction given by azimuth and
// elevation or by a satellite's Earth-centred, Earth-fixed (ECEF) position,
// and the points along the line by their distance from the receiver.
// Bending of the rays by the ionosphere is neglected (below 0.1 % of the
// TEC above 1 GHz).
#include <GeographicLib/Geocentric.hpp>

#include <cmath>
#include <cstddef>

#include <vprf/tec.hpp>

namespace vprf {

// Angles are given in degrees, ECEF positions in metres.
inline constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
inline constexpr double kMetresPerKm = 1000.0;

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

// What the steps of fastGeodetic leave before the angles: the latitude as
// the direction of (out, north), and the height in metres.
template <class V>
struct GeodeticSteps {
  V north{}, out{}, height{};
};

// The steps of fastGeodetic and its certificate on one double, or on the
// lanes of a GCC vector (then root(v, result) is the lanes' square root).
// Every step is a sum, difference, product, quotient or square root, rounded
// alike on one double and on each lane, so each lane has the bits of the
// scalar steps. `certified` gets the certificate: a truth value, or a mask
// of the lanes (all bits set where it holds). A failed lane's steps are left
// as they come, possibly NaN. Always inlined, so that the lanes' version
// takes the instruction set of the function it is used in; vectors go in and
// out by reference, as a call that passes one by value needs that
// instruction set before the inlining.
template <class V, class Mask, class Root>
[[gnu::always_inline]] inline void certifiedSteps(const V& x, const V& y, const V& z, GeodeticSteps<V>& steps,
                                                  Mask& certified, Root root) {
  // WGS84: equatorial radius (m), flattening, e^2 and e'^2.
  constexpr double a = 6378137.0, f = 1.0 / 298.257223563, b = a * (1.0 - f);
  constexpr double e2 = f * (2.0 - f), ep2 = e2 / (1.0 - e2);
  V p;
  root(x * x + y * y, p);
  certified = p >= kSmallestAxisDistance;
  // Two steps of Bowring's iteration from the parametric latitude of a
  // sphere: tan(beta) = (1 - f) tan(phi), tan(phi) = (z + e'^2 b sin^3 beta) /
  // (p - e^2 a cos^3 beta). The angles are carried as unnormalised
  // (cos, sin) pairs, which spares the tangents' divisions.
  V cosBeta = (1.0 - f) * p, sinBeta = z;
  V& north = steps.north;
  V& out = steps.out;
  for (int step = 0; step < 2; ++step) {
    V length;
    root(cosBeta * cosBeta + sinBeta * sinBeta, length);
    const V inverse = 1.0 / length;
    const V c = cosBeta * inverse, s = sinBeta * inverse;
    north = z + ep2 * b * (s * s * s);
    out = p - e2 * a * (c * c * c);
    certified = certified & (out > 0.0);
    cosBeta = out;
    sinBeta = (1.0 - f) * north;
  }
  // With r = |(out, north)| and q = r sqrt(1 - e^2 sin^2 phi), the two
  // square roots independent of each other: sin, cos phi = (north, out) / r,
  // the prime vertical's radius n = a r / q, and the height
  // p cos phi + z sin phi - a sqrt(1 - e^2 sin^2 phi).
  V r, q;
  root(north * north + out * out, r);
  root(out * out + (1.0 - e2) * (north * north), q);
  const V inverseR = 1.0 / r, n = a * r / q;
  const V sinPhi = north * inverseR, cosPhi = out * inverseR;
  steps.height = (p * out + z * north - a * q) * inverseR;
  // The certificate: the point of that latitude, longitude and height lies
  // within kCertifiedMiss of (x, y, z). Its longitude is the node's, so the
  // horizontal miss is the miss in the distance from the axis.
  const V across = (n + steps.height) * cosPhi - p;
  const V up = (n * (1.0 - e2) + steps.height) * sinPhi - z;
  certified = certified & (steps.height >= 0.0) & (across * across + up * up <= kCertifiedMiss * kCertifiedMiss);
}

// GeographicLib's conversion of ECEF x, y, z (metres).
GeodeticPoint exactGeodetic(double x, double y, double z);

// The point of ECEF x, y, z (metres) from its steps: their latitude and
// height with the longitude of (x, y) where `certified`, else
// GeographicLib's conversion.
inline GeodeticPoint geodeticPoint(double x, double y, double z, const GeodeticSteps<double>& steps,
                                   bool certified) {
  if (!certified) return exactGeodetic(x, y, z);
  return {std::atan2(steps.north, steps.out) * kDegreesPerRadian, std::atan2(y, x) * kDegreesPerRadian,
          steps.height / kMetresPerKm};
}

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
  // Its ECEF position (metres), on one double or on the lanes of a vector.
  template <class V>
  [[gnu::always_inline]] void ecef(const V& distance, V point[3]) const {
    const V metres = distance * kMetresPerKm;
    for (int k = 0; k < 3; ++k) point[k] = origin_[k] + metres * direction_[k];
  }
  // Its height alone (km), at(distance).height without the angles.
  double heightAt(double distance) const;
  // The distance (km) at which the path reaches `height` km, for a height
  // not below the receiver's; refined on the ellipsoid to 1e-9 km.
  double distanceToHeight(double height) const;
  // distanceToHeight of each of heights[0..n), n at most kMostHeights.
  static constexpr std::size_t kMostHeights = 4;
  void distancesToHeights(const double* heights, double* distances, std::size_t n) const;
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
};

}  // namespace vprf
