// Slant TEC along lines of sight above the WGS84 ellipsoid.
#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <vprf/field.hpp>
#include <vprf/profile.hpp>

#include "field/field_fixtures.hpp"
#include "field/slant_tec.hpp"
#include "support/scratch_dir.hpp"

namespace vprf::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Height is in km, as the 20001 km receiver below shows; toSatellite and satellite keep their
// defaults, so the ray is given by azimuth and elevation alone.
Ray direction(double latitude, double longitude, double height, double azimuth, double elevation) {
  Ray ray;
  ray.latitude = latitude;
  ray.longitude = longitude;
  ray.height = height;
  ray.azimuth = azimuth;
  ray.elevation = elevation;
  return ray;
}

// Sends one ray through Field::slantTec as a one-element span and reads back the one result; top
// defaults to 20000 km and the work runs on one worker.
SlantTec slant(const Field& field, const Ray& ray, double top = 20000.0, std::size_t workers = 1) {
  SlantTec result;
  field.slantTec(std::span<const Ray>(&ray, 1), std::span<SlantTec>(&result, 1), top, workers);
  return result;
}

// GeographicLib takes metres, so the km height is scaled by 1000 and the returned ECEF position is
// in metres, as Ray::satellite expects.
std::array<double, 3> ecef(double latitude, double longitude, double heightKm) {
  std::array<double, 3> p;
  GeographicLib::Geocentric::WGS84().Forward(latitude, longitude, heightKm * 1000.0, p[0], p[1], p[2]);
  return p;
}

TEST(SlantTec, AVerticalRayIsTheVerticalTec) {
  const Field field(slopedStack(5, 4, -10.0, 30.0, 35.0, 65.0));
  for (const auto& [latitude, longitude, height] :
       {std::tuple{50.0, 10.0, 0.0}, std::tuple{41.3, -7.7, 150.0}, std::tuple{60.0, 25.0, 1500.0}}) {
    // The column starts at 85 km or at the receiver, whichever is higher: a receiver at 0 km
    // compares with the column from 85 km, one at 150 km with the column from 150 km.
    const Tec vertical = field.verticalTec(latitude, longitude, std::max(height, 85.0), 20000.0);
    // At 90 degrees of elevation the azimuth of 123 does not change the direction; the tolerances
    // are relative, 1e-9 of the vertical total.
    const SlantTec up = slant(field, direction(latitude, longitude, height, 123.0, 90.0));
    EXPECT_EQ(up.tec.reason, TecReason::complete);
    EXPECT_NEAR(up.tec.total, vertical.total, 1e-9 * vertical.total) << latitude;
    EXPECT_NEAR(up.tec.above1000km, vertical.above1000km, 1e-9 * vertical.total) << latitude;
    // A satellite straight overhead, beyond the top and below it.
    Ray toSatellite = direction(latitude, longitude, height, 0.0, 0.0);
    toSatellite.toSatellite = true;
    toSatellite.satellite = ecef(latitude, longitude, 20200.0);
    const SlantTec seen = slant(field, toSatellite);
    EXPECT_NEAR(seen.tec.total, vertical.total, 1e-9 * vertical.total);
    EXPECT_NEAR(seen.elevation, 90.0, 1e-6);
    // A satellite at 3000 km ends the path there, so the slant TEC matches the column up to 3000
    // km rather than up to the top.
    toSatellite.satellite = ecef(latitude, longitude, 3000.0);
    EXPECT_NEAR(slant(field, toSatellite).tec.total,
                field.verticalTec(latitude, longitude, std::max(height, 85.0), 3000.0).total, 1e-9 * vertical.total);
  }
}

// The fast conversion against GeographicLib at random points from the
// ground to above the GNSS orbits, near the poles and the antimeridian:
// within its certified bounds wherever it gives a result, and a result
// everywhere but within a kilometre of the polar axis.
TEST(SlantTec, FastGeodeticConversionStaysWithinItsBound) {
  const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
  std::mt19937_64 random(36);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The certified miss in metres, plus 1e-7 m of slack, is turned into an angle by dividing by
  // 6335439 m and then converted from radians to degrees; 1e-12 degrees more covers rounding.
  const double latitudeBound = (kCertifiedMiss + 1e-7) / 6335439.0 * 180.0 / kPi + 1e-12;  // degrees
  int converted = 0, offAxis = 0;
  for (int k = 0; k < 200000; ++k) {
    double latitude = std::asin(2.0 * unit(random) - 1.0) * 180.0 / kPi;
    double longitude = -180.0 + 360.0 * unit(random);
    if (k % 5 == 1) latitude = (k % 10 == 1 ? 1.0 : -1.0) * (90.0 - 0.1 * unit(random));  // near the poles
    // Longitudes fall within 1e-9 degrees of ±180 on both sides: k = 2 gives 180 minus a tiny
    // amount, k = 12 gives 180 plus one, k = 7 gives -180 minus one and k = 17 gives -180 plus
    // one.
    if (k % 5 == 2) longitude = (k % 10 == 2 ? 180.0 : -180.0) - (k % 20 < 10 ? 1.0 : -1.0) * 1e-9 * unit(random);
    // A third of the points lie within 100 km of the ground, the rest anywhere up to 20200 km.
    const double height = k % 3 == 0 ? 100.0 * unit(random) : 20200.0 * unit(random);  // km
    double x, y, z;
    earth.Forward(latitude, longitude, height * 1000.0, x, y, z);
    double lat, lon, h;
    earth.Reverse(x, y, z, lat, lon, h);
    GeodeticPoint fast;
    if (std::hypot(x, y) >= kSmallestAxisDistance) ++offAxis;
    // fastGeodetic may refuse a point; such a point must lie within the axis distance, with 0.1 %
    // of slack.
    if (!fastGeodetic(x, y, z, fast)) {
      EXPECT_LT(std::hypot(x, y), kSmallestAxisDistance * 1.001) << latitude << " " << longitude << " " << height;
      continue;
    }
    ++converted;
    ASSERT_NEAR(fast.height, h / 1000.0, (kCertifiedMiss + 1e-7) / 1000.0) << latitude << " " << height;
    ASSERT_NEAR(fast.latitude, lat, latitudeBound) << latitude << " " << height;
    // std::remainder compares longitudes modulo a full turn, so 180 and -180 count as equal.
    ASSERT_NEAR(std::remainder(fast.longitude - lon, 360.0), 0.0, 1e-12) << longitude << " " << height;
  }
  // Every point off the axis must be converted: the two counts have to match.
  EXPECT_EQ(converted, offAxis);
}

TEST(SlantTec, AgreesWithSixteenTimesFinerPieces) {
  const Field field(slopedStack(21, 21, -180.0, 180.0, -90.0, 90.0));
  // The same grid is wrapped as a StackField so that the internal slantTec, which takes a split
  // count, can be called.
  const StackField stack(field.stack(), 2.5, kNoValue);
  const FieldInstant instant(stack, nullptr, 0.0);
  double largest = 0.0;
  for (const double elevation : {2.0, 10.0, 30.0, 60.0, 85.0}) {
    for (const double azimuth : {0.0, 100.0, 200.0, 290.0}) {
      for (const double height : {0.0, 400.0}) {
        const RayPath path = rayPath(direction(45.0, 10.0, height, azimuth, elevation));
        const Tec tec = slantTec(instant, path, 20000.0);
        // A split of 16 cuts each piece into 16 Gauss integrals; the default result must agree
        // within 1e-4 of the finer one.
        const Tec fine = slantTec(instant, path, 20000.0, 16);
        ASSERT_EQ(tec.reason, TecReason::complete) << elevation << " " << azimuth;
        EXPECT_NEAR(tec.total, fine.total, 1e-4 * fine.total) << elevation << " " << azimuth;
        EXPECT_NEAR(tec.above1000km, fine.above1000km, 1e-4 * fine.total) << elevation << " " << azimuth;
        largest = std::max(largest, std::abs(tec.total - fine.total) / fine.total);
      }
    }
  }
  std::printf("largest relative difference from 16 times finer pieces: %.2g\n", largest);
}

// The density of a horizontally uniform stack integrated here with
// Simpson's rule on 0.05 km steps along the line of sight, the height of
// each point on the ellipsoid, or on a sphere of 6371 km.
double independentSlantTec(const ProfileShape& shape, double latitude, double longitude, double elevation,
                           bool ellipsoid) {
  const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
  std::vector<double> m(9);
  double x0, y0, z0;
  // m receives the rotation from local east-north-up axes to ECEF, and u below is the line of
  // sight due north at elevation e in ECEF.
  earth.Forward(latitude, longitude, 0.0, x0, y0, z0, m);
  const double e = elevation * kPi / 180.0;
  const double enu[3] = {0.0, std::cos(e), std::sin(e)};  // due north
  double u[3];
  for (int k = 0; k < 3; ++k) u[k] = m[3 * k] * enu[0] + m[3 * k + 1] * enu[1] + m[3 * k + 2] * enu[2];
  // On the sphere the law of cosines gives the height at distance s: for e = 90 degrees it is
  // sqrt(r² + s² + 2rs) - r = s.
  const auto heightAt = [&](double s) {
    if (!ellipsoid) {
      const double r = 6371.0;
      return std::sqrt(r * r + s * s + 2.0 * r * s * std::sin(e)) - r;
    }
    double lat, lon, h;
    earth.Reverse(x0 + 1000.0 * s * u[0], y0 + 1000.0 * s * u[1], z0 + 1000.0 * s * u[2], lat, lon, h);
    return h / 1000.0;
  };
  // The bisection relies on height growing along the path, which holds for these positive
  // elevations; 200 halvings of 0..200000 km narrow the interval down to the resolution of a
  // double.
  const auto distanceTo = [&](double height) {  // bisection
    double lo = 0.0, hi = 200000.0;
    for (int k = 0; k < 200; ++k) {
      const double mid = 0.5 * (lo + hi);
      (heightAt(mid) < height ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  };
  const double a = distanceTo(85.0), b = distanceTo(20000.0);
  // The count is even, as Simpson's rule needs, with steps near 0.05 km: a span of 25000 km gives
  // n = 500000.
  const int n = 2 * static_cast<int>((b - a) / 0.1);
  const double step = (b - a) / n;
  std::vector<double> heights(static_cast<std::size_t>(n + 1)), n_e(heights.size());
  // The clamp keeps the small overshoot of the bisection inside 85..20000 km.
  for (int k = 0; k <= n; ++k) heights[static_cast<std::size_t>(k)] = std::clamp(heightAt(a + k * step), 85.0, 20000.0);
  density(shape, 2.5, heights, n_e);
  double sum = n_e.front() + n_e.back();
  for (int k = 1; k < n; ++k) sum += (k % 2 == 1 ? 4.0 : 2.0) * n_e[static_cast<std::size_t>(k)];
  // Simpson's weights 1, 4, 2, …, 4, 1 times step/3; the factor 1e-16 gives TECU.
  return sum * step / 3.0 * 1e9 * 1e-16;
}

TEST(SlantTec, OnAUniformStackMatchesAnIndependentIntegration) {
  ScratchDir dir;
  const std::string name = dir.name("G201703161200.dat");
  writeGridFile(name, uniformStack({7.3, 285.0, 45.5, 720.0, 650.0, 16.0}, -180.0, 180.0, -90.0, 90.0));
  // Reading the written file back makes the test go through Field::read rather than through the
  // in-memory grid.
  const Field field = Field::read(name);
  ProfileShape shape;
  // The stack is uniform, so the shape at (0, 0) holds at every place along the path.
  ASSERT_TRUE(field.shapeAt(0.0, 0.0, shape));
  for (const double elevation : {10.0, 30.0, 70.0}) {
    // Azimuth 0 points due north, the same direction independentSlantTec integrates along.
    const double tec = slant(field, direction(48.0, 16.0, 0.0, 0.0, elevation)).tec.total;
    const double ellipsoid = independentSlantTec(shape, 48.0, 16.0, elevation, true);
    const double sphere = independentSlantTec(shape, 48.0, 16.0, elevation, false);
    EXPECT_NEAR(tec, ellipsoid, 1e-5 * ellipsoid) << elevation;
    // The Earth's radius at 48 N, 6366 km, and 6371 km bend the paths
    // alike: the sphere differs by well under 1 %.
    EXPECT_NEAR(sphere, ellipsoid, 0.01 * ellipsoid) << elevation;
    std::printf("elevation %g: slant TEC %.6f, independent %.6f, on a sphere %.6f TECU\n", elevation, tec, ellipsoid,
                sphere);
  }
}

TEST(SlantTec, RaysWithoutAValueSayWhy) {
  const Field field(slopedStack(5, 4, -10.0, 30.0, 35.0, 65.0));
  Ray overhead = direction(50.0, 10.0, 0.0, 0.0, 90.0);
  Ray satelliteBelow = overhead;
  satelliteBelow.toSatellite = true;
  // The satellite lies on the far side of the Earth from the receiver at 50 N, 10 E, so it is
  // below the horizon.
  satelliteBelow.satellite = ecef(-40.0, 100.0, 20200.0);
  const struct {
    const char* what;
    Ray ray;
    TecReason reason;
  } cases[] = {
      {"up from inside", overhead, TecReason::complete},
      {"low towards the east, out of the box", direction(50.0, 25.0, 0.0, 90.0, 5.0), TecReason::leavesBox},
      {"from outside the box", direction(70.0, 10.0, 0.0, 0.0, 90.0), TecReason::leavesBox},
      {"below the horizon", direction(50.0, 10.0, 0.0, 0.0, -1.0), TecReason::belowHorizon},
      {"a satellite below the horizon", satelliteBelow, TecReason::belowHorizon},
      {"a receiver above the top", direction(50.0, 10.0, 20001.0, 0.0, 90.0), TecReason::receiverAboveTop},
  };
  for (const auto& c : cases) {
    const SlantTec result = slant(field, c.ray);
    EXPECT_EQ(result.tec.reason, c.reason) << c.what;
    // Every reason other than complete leaves both totals NaN.
    EXPECT_EQ(std::isnan(result.tec.total), c.reason != TecReason::complete) << c.what;
    EXPECT_EQ(std::isnan(result.tec.above1000km), c.reason != TecReason::complete) << c.what;
  }
  // Up to a top below 1000 km nothing lies above 1000 km.
  EXPECT_EQ(slant(field, overhead, 900.0).tec.above1000km, 0.0);
  // A top above 20000 km, an elevation above 90 degrees and a latitude above 90 degrees are each
  // rejected with std::invalid_argument.
  EXPECT_THROW(slant(field, overhead, 20001.0), std::invalid_argument);
  EXPECT_THROW(slant(field, direction(50.0, 10.0, 0.0, 0.0, 90.5)), std::invalid_argument);
  EXPECT_THROW(slant(field, direction(90.5, 10.0, 0.0, 0.0, 45.0)), std::invalid_argument);
}

TEST(SlantTec, GivesTheSameBytesOnOneWorkerAndOnSeveral) {
  const Field field(slopedStack(11, 11, -30.0, 50.0, 20.0, 75.0));
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Ray> rays;
  for (int k = 0; k < 500; ++k) {
    // Receivers at 30..70 N and 20 W..40 E mostly start inside the box of 20..75 N and 30 W..50 E,
    // and low rays may leave it.
    rays.push_back(direction(30.0 + 40.0 * unit(random), -20.0 + 60.0 * unit(random), 0.5 * unit(random),
                             360.0 * unit(random), 90.0 * unit(random)));
  }
  std::vector<SlantTec> one(rays.size()), several(rays.size());
  field.slantTec(rays, one, 20000.0, 1);
  field.slantTec(rays, several, 20000.0, 3);
  const auto bits = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (std::size_t k = 0; k < rays.size(); ++k) {
    ASSERT_EQ(bits(one[k].tec.total), bits(several[k].tec.total)) << k;
    ASSERT_EQ(bits(one[k].tec.above1000km), bits(several[k].tec.above1000km)) << k;
    ASSERT_EQ(one[k].tec.reason, several[k].tec.reason) << k;
    ASSERT_EQ(bits(one[k].elevation), bits(several[k].elevation)) << k;
  }
  std::size_t complete = 0;
  for (const SlantTec& r : one) complete += r.tec.reason == TecReason::complete;
  // More than 100 complete rays keep the comparison from resting on NaN results alone.
  EXPECT_GT(complete, 100u);
}

}  // namespace
}  // namespace vprf::testing
