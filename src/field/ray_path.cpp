#include "field/ray_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vprf {

namespace {

constexpr double kMetresPerKm = 1000.0;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;
constexpr double kHeightTolerance = 1e-9;  // km
constexpr int kMostRefinements = 8;

const GeographicLib::Geocentric& wgs84() { return GeographicLib::Geocentric::WGS84(); }

// The receiver's ECEF position and the rotation from its east, north, up
// axes to ECEF (row-major: ecef = M enu).
void receiverFrame(const GeodeticPoint& receiver, double origin[3], std::vector<double>& rotation) {
  rotation.assign(9, 0.0);
  wgs84().Forward(receiver.latitude, receiver.longitude, receiver.height * kMetresPerKm, origin[0], origin[1],
                  origin[2], rotation);
}

}  // namespace

RayPath::RayPath(const GeodeticPoint& receiver, const double origin[3], const double direction[3], double azimuth,
                 double elevation, double length)
    : receiver_(receiver), azimuth_(azimuth), elevation_(elevation), length_(length) {
  for (int k = 0; k < 3; ++k) {
    origin_[k] = origin[k];
    direction_[k] = direction[k];
  }
  centreDistance_ = std::hypot(origin[0], origin[1], origin[2]) / kMetresPerKm;
  sinElevation_ = std::sin(elevation / kDegrees);
  cosElevation_ = std::cos(elevation / kDegrees);
}

RayPath RayPath::fromDirection(const GeodeticPoint& receiver, double azimuth, double elevation) {
  double origin[3];
  std::vector<double> m;
  receiverFrame(receiver, origin, m);
  const double a = azimuth / kDegrees, e = elevation / kDegrees;
  const double enu[3] = {std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e)};
  double direction[3];
  for (int k = 0; k < 3; ++k) direction[k] = m[3 * k] * enu[0] + m[3 * k + 1] * enu[1] + m[3 * k + 2] * enu[2];
  double normalised = std::fmod(azimuth, 360.0);
  if (normalised < 0.0) normalised += 360.0;
  return RayPath(receiver, origin, direction, normalised, elevation, std::numeric_limits<double>::infinity());
}

RayPath RayPath::toSatellite(const GeodeticPoint& receiver, const double satellite[3]) {
  double origin[3];
  std::vector<double> m;
  receiverFrame(receiver, origin, m);
  double direction[3];
  for (int k = 0; k < 3; ++k) direction[k] = satellite[k] - origin[k];
  const double length = std::hypot(direction[0], direction[1], direction[2]);
  for (double& d : direction) d /= length;
  // East, north and up components: the transpose of the rotation.
  double enu[3];
  for (int k = 0; k < 3; ++k) enu[k] = m[k] * direction[0] + m[3 + k] * direction[1] + m[6 + k] * direction[2];
  const double elevation = std::asin(std::clamp(enu[2], -1.0, 1.0)) * kDegrees;
  double azimuth = std::atan2(enu[0], enu[1]) * kDegrees;
  if (azimuth < 0.0) azimuth += 360.0;
  return RayPath(receiver, origin, direction, azimuth, elevation, length / kMetresPerKm);
}

namespace {

// The certified part of fastGeodetic: the latitude as the direction of
// (out, north) and the height in metres.
bool certifiedHeight(double x, double y, double z, double& north, double& out, double& height) {
  // WGS84: equatorial radius (m), flattening, e^2 and e'^2.
  constexpr double a = 6378137.0, f = 1.0 / 298.257223563, b = a * (1.0 - f);
  constexpr double e2 = f * (2.0 - f), ep2 = e2 / (1.0 - e2);
  const double p = std::sqrt(x * x + y * y);
  if (!(p >= kSmallestAxisDistance)) return false;
  // Two steps of Bowring's iteration from the parametric latitude of a
  // sphere: tan(beta) = (1 - f) tan(phi), tan(phi) = (z + e'^2 b sin^3 beta) /
  // (p - e^2 a cos^3 beta). The angles are carried as unnormalised
  // (cos, sin) pairs, which spares the tangents' divisions.
  double cosBeta = (1.0 - f) * p, sinBeta = z;
  north = 0.0;
  out = 0.0;
  for (int step = 0; step < 2; ++step) {
    const double inverse = 1.0 / std::sqrt(cosBeta * cosBeta + sinBeta * sinBeta);
    const double c = cosBeta * inverse, s = sinBeta * inverse;
    north = z + ep2 * b * (s * s * s);
    out = p - e2 * a * (c * c * c);
    if (!(out > 0.0)) return false;
    cosBeta = out;
    sinBeta = (1.0 - f) * north;
  }
  // With r = |(out, north)| and q = r sqrt(1 - e^2 sin^2 phi), the two
  // square roots independent of each other: sin, cos phi = (north, out) / r,
  // the prime vertical's radius n = a r / q, and the height
  // p cos phi + z sin phi - a sqrt(1 - e^2 sin^2 phi).
  const double r = std::sqrt(north * north + out * out);
  const double q = std::sqrt(out * out + (1.0 - e2) * (north * north));
  const double inverseR = 1.0 / r, n = a * r / q;
  const double sinPhi = north * inverseR, cosPhi = out * inverseR;
  height = (p * out + z * north - a * q) * inverseR;
  if (!(height >= 0.0)) return false;
  // The certificate: the point of that latitude, longitude and height lies
  // within kCertifiedMiss of (x, y, z). Its longitude is the node's, so the
  // horizontal miss is the miss in the distance from the axis.
  const double across = (n + height) * cosPhi - p;
  const double up = (n * (1.0 - e2) + height) * sinPhi - z;
  return across * across + up * up <= kCertifiedMiss * kCertifiedMiss;
}

}  // namespace

bool fastGeodetic(double x, double y, double z, GeodeticPoint& point) {
  double north = 0.0, out = 0.0, height = 0.0;
  if (!certifiedHeight(x, y, z, north, out, height)) return false;
  point.latitude = std::atan2(north, out) * kDegrees;
  point.longitude = std::atan2(y, x) * kDegrees;
  point.height = height / kMetresPerKm;
  return true;
}

void RayPath::ecef(double distance, double point[3]) const {
  const double metres = distance * kMetresPerKm;
  for (int k = 0; k < 3; ++k) point[k] = origin_[k] + metres * direction_[k];
}

GeodeticPoint RayPath::at(double distance) const {
  double x[3];
  ecef(distance, x);
  GeodeticPoint p;
  if (fastGeodetic(x[0], x[1], x[2], p)) return p;
  wgs84().Reverse(x[0], x[1], x[2], p.latitude, p.longitude, p.height);
  p.height /= kMetresPerKm;
  return p;
}

double RayPath::heightAt(double distance) const {
  double x[3];
  ecef(distance, x);
  double north = 0.0, out = 0.0, height = 0.0;
  if (certifiedHeight(x[0], x[1], x[2], north, out, height)) return height / kMetresPerKm;
  return at(distance).height;
}

double RayPath::sphericalDistanceToHeight(double height) const {
  const double r0 = centreDistance_;
  const double r = r0 - receiver_.height + height;
  const double across = r0 * cosElevation_;
  return -r0 * sinElevation_ + std::sqrt(std::max(r * r - across * across, 0.0));
}

double RayPath::distanceToHeight(double height) const {
  double s = sphericalDistanceToHeight(height);
  const double r0 = centreDistance_, sinE = sinElevation_;
  // Newton steps with the spherical slope dh/ds = (s + r0 sin E) / r.
  for (int step = 0; step < kMostRefinements; ++step) {
    const double miss = heightAt(s) - height;
    if (std::abs(miss) <= kHeightTolerance) break;
    const double r = std::sqrt(r0 * r0 + s * s + 2.0 * r0 * s * sinE);
    const double slope = (s + r0 * sinE) / r;
    if (!(slope > 0.0)) break;
    s -= miss / slope;
  }
  return s;
}

}  // namespace vprf
