/*
 * Lines of sight from a receiver, built either from an azimuth and elevation (with no end) or
 * toward a satellite's ECEF position, each keeping its ECEF origin, unit direction and the sines
 * used by the spherical model. Points along a ray go to geodetic coordinates through the certified
 * steps, falling back to the full geodeticPoint conversion when the steps are not certified.
 * distancesToHeights inverts height to distance: a spherical first guess, then Newton steps on the
 * true heights.
 */
#include "field/ray_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vprf {

namespace {

// A Newton step stops once the height reached misses the wanted one by no more than this.
constexpr double kHeightTolerance = 1e-9;  // km
// A height still missing after this many steps keeps the distance of its last step.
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
  // The receiver's distance from the Earth's centre in km, which the spherical guess and slope use
  // as r0.
  centreDistance_ = std::hypot(origin[0], origin[1], origin[2]) / kMetresPerKm;
  sinElevation_ = std::sin(elevation / kDegreesPerRadian);
  cosElevation_ = std::cos(elevation / kDegreesPerRadian);
}

RayPath RayPath::fromDirection(const GeodeticPoint& receiver, double azimuth, double elevation) {
  double origin[3];
  std::vector<double> m;
  receiverFrame(receiver, origin, m);
  const double a = azimuth / kDegreesPerRadian, e = elevation / kDegreesPerRadian;
  // The unit vector in east, north, up; azimuth 90 and elevation 0 give (1, 0, 0), due east.
  const double enu[3] = {std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e)};
  double direction[3];
  for (int k = 0; k < 3; ++k) direction[k] = m[3 * k] * enu[0] + m[3 * k + 1] * enu[1] + m[3 * k + 2] * enu[2];
  // Azimuth into [0, 360): -90 gives 270, and 370 gives 10.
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
  // Multiplying by the transpose of the rotation turns an ECEF vector back into east, north and
  // up.
  for (int k = 0; k < 3; ++k) enu[k] = m[k] * direction[0] + m[3 + k] * direction[1] + m[6 + k] * direction[2];
  // Rounding can push the up component just past 1, outside asin's domain.
  const double elevation = std::asin(std::clamp(enu[2], -1.0, 1.0)) * kDegreesPerRadian;
  // atan2(east, north) counts clockwise from north; negative results move into [0, 360).
  double azimuth = std::atan2(enu[0], enu[1]) * kDegreesPerRadian;
  if (azimuth < 0.0) azimuth += 360.0;
  return RayPath(receiver, origin, direction, azimuth, elevation, length / kMetresPerKm);
}

namespace {

// The scalar counterpart of the lanes' root, letting certifiedSteps run on single doubles.
void scalarRoot(const double& v, double& root) { root = std::sqrt(v); }

}  // namespace

GeodeticPoint exactGeodetic(double x, double y, double z) {
  GeodeticPoint point;
  wgs84().Reverse(x, y, z, point.latitude, point.longitude, point.height);
  point.height /= kMetresPerKm;
  return point;
}

// Returns false, leaving point unchanged, when the steps are not certified.
bool fastGeodetic(double x, double y, double z, GeodeticPoint& point) {
  GeodeticSteps<double> steps;
  bool certified = false;
  certifiedSteps(x, y, z, steps, certified, scalarRoot);
  if (!certified) return false;
  point = geodeticPoint(x, y, z, steps, true);
  return true;
}

GeodeticPoint RayPath::at(double distance) const {
  double x[3];
  ecef(distance, x);
  GeodeticSteps<double> steps;
  bool certified = false;
  certifiedSteps(x[0], x[1], x[2], steps, certified, scalarRoot);
  return geodeticPoint(x[0], x[1], x[2], steps, certified);
}

double RayPath::heightAt(double distance) const {
  double x[3];
  ecef(distance, x);
  GeodeticSteps<double> steps;
  bool certified = false;
  certifiedSteps(x[0], x[1], x[2], steps, certified, scalarRoot);
  // A certified conversion has the height in metres already, with no angle needed.
  if (certified) return steps.height / kMetresPerKm;
  return geodeticPoint(x[0], x[1], x[2], steps, false).height;
}

// On a sphere through the receiver, r^2 = r0^2 + s^2 + 2 r0 s sin E, solved for s. At elevation 90
// this gives height minus the receiver's height. The root is clamped at zero for heights the ray
// never reaches.
double RayPath::sphericalDistanceToHeight(double height) const {
  const double r0 = centreDistance_;
  const double r = r0 - receiver_.height + height;
  const double across = r0 * cosElevation_;
  return -r0 * sinElevation_ + std::sqrt(std::max(r * r - across * across, 0.0));
}

double RayPath::distanceToHeight(double height) const {
  double distance = 0.0;
  distancesToHeights(&height, &distance, 1);
  return distance;
}

void RayPath::distancesToHeights(const double* heights, double* distances, std::size_t n) const {
  const double r0 = centreDistance_, sinE = sinElevation_;
  // n must not exceed kMostHeights, this array's size.
  bool refining[kMostHeights];
  for (std::size_t k = 0; k < n; ++k) {
    distances[k] = sphericalDistanceToHeight(heights[k]);
    refining[k] = true;
  }
  // Newton steps with the spherical slope dh/ds = (s + r0 sin E) / r, the
  // heights' steps side by side so that their latencies overlap.
  for (int step = 0; step < kMostRefinements; ++step) {
    for (std::size_t k = 0; k < n; ++k) {
      if (!refining[k]) continue;
      double& s = distances[k];
      const double miss = heightAt(s) - heights[k];
      const double r = std::sqrt(r0 * r0 + s * s + 2.0 * r0 * s * sinE);
      const double slope = (s + r0 * sinE) / r;
      // Written as !(<=) so that a NaN miss never counts as converged; a slope that is not
      // positive stops the step instead of dividing by it.
      refining[k] = !(std::abs(miss) <= kHeightTolerance) && slope > 0.0;
      if (refining[k]) s -= miss / slope;
    }
  }
}

}  // namespace vprf
