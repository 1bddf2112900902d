// The densities at many nodes of a line of sight at once: each stage, and
// the slant TEC they make, bit for bit the one-node computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "field/field_fixtures.hpp"
#include "field/height_integral.hpp"
#include "field/path_densities.hpp"
#include "field/slant_tec.hpp"
#include "model/vector_exp.hpp"

namespace vprf::testing {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Random lines of sight: receivers anywhere (a fifth near a pole, a fifth
// at the antimeridian), on the ground or up to 20200 km, by direction
// (a fifth grazing, within half a degree of the horizon) or to a satellite
// (on a GNSS orbit or near the receiver).
std::vector<RayPath> randomPaths(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<RayPath> paths;
  for (std::size_t k = 0; k < count; ++k) {
    Ray ray;
    ray.latitude = -90.0 + 180.0 * unit(random);
    ray.longitude = -180.0 + 360.0 * unit(random);
    if (k % 5 == 1) ray.latitude = (k % 10 == 1 ? 1.0 : -1.0) * (90.0 - 0.05 * unit(random));
    if (k % 5 == 2) ray.longitude = (k % 10 == 2 ? 180.0 : -180.0) - (k % 20 < 10 ? 1.0 : -1.0) * 1e-9 * unit(random);
    ray.height = k % 4 == 0 ? 20200.0 * unit(random) : 0.5 * unit(random);
    ray.azimuth = 360.0 * unit(random);
    ray.elevation = k % 5 == 3 ? 0.5 * unit(random) : 90.0 * unit(random);
    if (k % 3 == 2) {
      ray.toSatellite = true;
      const double radius = k % 6 == 2 ? 26560.0 : 6500.0 + 2000.0 * unit(random);
      const double lat = std::asin(2.0 * unit(random) - 1.0), lon = 6.283185307179586 * unit(random);
      ray.satellite = {1000.0 * radius * std::cos(lat) * std::cos(lon), 1000.0 * radius * std::cos(lat) * std::sin(lon),
                       1000.0 * radius * std::sin(lat)};
    }
    paths.push_back(rayPath(ray));
  }
  return paths;
}

// Distances along a path from 0 to past 20200 km of height, n of them, in
// random order so that neighbouring lanes hold unrelated points.
std::vector<double> randomDistances(std::size_t n, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> d(n);
  for (double& s : d) s = unit(random) < 0.5 ? 3000.0 * unit(random) : 60000.0 * unit(random);
  return d;
}

TEST(PathDensities, PointsAreThePathsPointsBitForBit) {
  std::printf("four-lane path: %s\n", vectorExpActive() ? "active" : "not active (one node at a time)");
  std::mt19937_64 random(361);
  std::size_t nodes = 0, certified = 0;
  for (const RayPath& path : randomPaths(3000, 362)) {
    const std::vector<double> d = randomDistances(1 + random() % 13, random);  // 1..13: every tail length
    std::vector<GeodeticPoint> points(d.size());
    pathPoints(path, d.data(), d.size(), points.data());
    for (std::size_t k = 0; k < d.size(); ++k) {
      const GeodeticPoint one = path.at(d[k]);
      ASSERT_EQ(bits(points[k].latitude), bits(one.latitude)) << d[k];
      ASSERT_EQ(bits(points[k].longitude), bits(one.longitude)) << d[k];
      ASSERT_EQ(bits(points[k].height), bits(one.height)) << d[k];
      GeodeticPoint fast;
      double x[3];
      path.ecef(d[k], x);
      certified += fastGeodetic(x[0], x[1], x[2], fast);
      ++nodes;
    }
  }
  // Both the certified steps and GeographicLib's conversion were taken.
  EXPECT_GT(certified, nodes / 2);
  EXPECT_LT(certified, nodes);
}

// Random places against stacks over the globe, over a box of longitudes
// 0..360 (places at -180..0 a turn away), over unevenly spaced axes, and
// between two epochs: the layers bit for bit FieldInstant::layersAt's, and
// no value exactly when a place lies outside.
TEST(PathDensities, FieldLayersAreTheFieldsLayersBitForBit) {
  Grid uneven = slopedStack(9, 7, -20.0, 40.0, -30.0, 50.0);
  for (std::size_t i = 0; i < uneven.lon.size(); ++i) uneven.lon[i] = -20.0 + 60.0 * std::pow(i / 8.0, 1.7);
  for (std::size_t j = 0; j < uneven.lat.size(); ++j) uneven.lat[j] = -30.0 + 80.0 * std::pow(j / 6.0, 0.6);
  Grid later = slopedStack(21, 21, -180.0, 180.0, -90.0, 90.0);
  for (std::vector<double>& layer : later.layers) {
    for (double& v : layer) v *= 0.93;
  }
  const StackField stacks[] = {StackField(slopedStack(21, 21, -180.0, 180.0, -90.0, 90.0), 2.5, kNoValue),
                               StackField(slopedStack(13, 9, 0.0, 360.0, -60.0, 60.0), 2.5, kNoValue),
                               StackField(uneven, 2.5, kNoValue), StackField(later, 2.5, kNoValue)};
  const FieldInstant fields[] = {FieldInstant(stacks[0], nullptr, 0.0), FieldInstant(stacks[1], nullptr, 0.0),
                                 FieldInstant(stacks[2], nullptr, 0.0), FieldInstant(stacks[0], &stacks[3], 0.61)};
  std::mt19937_64 random(365);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::size_t inside = 0, outside = 0;
  for (int round = 0; round < 8000; ++round) {
    const FieldInstant& field = fields[round % 4];
    const std::size_t n = 1 + random() % 11;
    std::vector<GeodeticPoint> points(n);
    bool anyOutside = false;
    std::vector<ProfileShape> expected(n);
    for (std::size_t k = 0; k < n; ++k) {
      // Mostly inside every box; now and then a place a little outside.
      const bool far = unit(random) < 0.02;
      points[k].latitude = far ? -95.0 + 190.0 * unit(random) : -28.0 + 76.0 * unit(random);
      points[k].longitude = far ? -540.0 + 1080.0 * unit(random) : -18.0 + 56.0 * unit(random);
      if (k % 5 == 4) points[k].longitude = round % 2 == 0 ? -180.0 : 180.0;  // the antimeridian
      if (k % 7 == 6) points[k].latitude = std::clamp(std::round(points[k].latitude), -30.0, 50.0);  // on nodes
      anyOutside = !field.layersAt(points[k].latitude, points[k].longitude, expected[k]) || anyOutside;
    }
    std::vector<ProfileShape> layers(n);
    ASSERT_EQ(fieldLayers(field, points.data(), n, layers.data()), !anyOutside) << round;
    if (anyOutside) {
      ++outside;
      continue;
    }
    ++inside;
    for (std::size_t k = 0; k < n; ++k) {
      const ProfileShape &a = layers[k], &b = expected[k];
      for (const auto member : {&ProfileShape::foF2, &ProfileShape::hmF2, &ProfileShape::hs, &ProfileShape::tH,
                                &ProfileShape::hp}) {
        ASSERT_EQ(bits(a.*member), bits(b.*member))
            << round << " " << points[k].latitude << " " << points[k].longitude;
      }
    }
  }
  EXPECT_GT(inside, 2000u);
  EXPECT_GT(outside, 500u);
}

TEST(PathDensities, LayerDensitiesAreTheProfilesBitForBit) {
  std::mt19937_64 random(363);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t n = 1 + random() % 11;
    const double ratio = 0.2 + 7.8 * unit(random);
    std::vector<ProfileShape> layers(n);
    std::vector<double> heights(n), density(n);
    for (std::size_t k = 0; k < n; ++k) {
      // Inside the fit's ranges and beyond: thin layers whose tails are left
      // out, shapes down to the floor, heights outside 85..20000 km.
      layers[k] = {0.5 + 19.5 * unit(random), 150.0 + 450.0 * unit(random), 2.0 + 150.0 * unit(random),
                   300.0 + 3000.0 * unit(random), 20.0 + 5000.0 * unit(random)};
      heights[k] = k % 4 == 0 ? -100.0 + 600.0 * unit(random) : 25000.0 * unit(random);
    }
    if (round % 50 == 0) heights[0] = round % 100 == 0 ? kFieldBottomHeight : kFieldTopHeight;
    layerDensities(layers.data(), heights.data(), n, ratio, density.data());
    for (std::size_t k = 0; k < n; ++k) {
      const ProfileShape& v = layers[k];
      const double one = fieldDensity(makeProfileParameters(v.foF2, v.hmF2, v.hs, v.tH, v.hp), ratio, heights[k]);
      ASSERT_EQ(bits(density[k]), bits(one)) << heights[k] << " " << v.hmF2 << " " << v.hs;
    }
  }
}

// The slant TEC of the one-node path: the same pieces, each integrated by
// gaussIntegral with the field's density at path.at(s).
Tec oneNodeSlantTec(const FieldInstant& field, const RayPath& path, double top, std::size_t split) {
  SlantPieces pieces;
  const TecReason reason = slantPieces(field, path, top, pieces);
  if (reason != TecReason::complete) return {kNoValue, kNoValue, reason};
  if (pieces.breaks.empty()) return {0.0, 0.0, reason};
  bool outside = false;
  const auto density = [&](double s) {
    const GeodeticPoint q = path.at(s);
    const double n = field.density(q.latitude, q.longitude, q.height);
    outside = outside || std::isnan(n);
    return n;
  };
  double below = 0.0, above = 0.0;
  for (std::size_t k = 0; k + 1 < pieces.breaks.size(); ++k) {
    const double piece = gaussIntegral(pieces.breaks[k], pieces.breaks[k + 1], split, density);
    (pieces.above(k) ? above : below) += piece;
  }
  if (outside) return {kNoValue, kNoValue, TecReason::leavesBox};
  return {(below + above) * kContentToTec, above * kContentToTec, TecReason::complete};
}

// Whole paths over the globe, across a box (rays that leave it) and
// between two epochs: the slant TEC bit for bit that of the one-node path.
TEST(PathDensities, SlantTecIsTheOneNodePathsBitForBit) {
  const StackField globe(slopedStack(21, 21, -180.0, 180.0, -90.0, 90.0), 2.5, kNoValue);
  const StackField box(slopedStack(5, 4, -10.0, 30.0, 35.0, 65.0), 2.5, kNoValue);
  Grid laterGrid = slopedStack(21, 21, -180.0, 180.0, -90.0, 90.0);
  for (std::vector<double>& layer : laterGrid.layers) {
    for (double& v : layer) v *= 1.07;
  }
  const StackField later(laterGrid, 2.5, kNoValue);
  const FieldInstant fields[] = {FieldInstant(globe, nullptr, 0.0), FieldInstant(box, nullptr, 0.0),
                                 FieldInstant(globe, &later, 0.37)};
  std::size_t complete = 0, leaving = 0, count = 0;
  for (const RayPath& path : randomPaths(1500, 364)) {
    const FieldInstant& field = fields[count % 3];
    const double top = count % 7 == 0 ? 1200.0 : kFieldTopHeight;
    const std::size_t split = count % 11 == 0 ? 3 : 1;
    ++count;
    const Tec tec = slantTec(field, path, top, split);
    const Tec one = oneNodeSlantTec(field, path, top, split);
    ASSERT_EQ(tec.reason, one.reason) << count;
    ASSERT_EQ(bits(tec.total), bits(one.total)) << count;
    ASSERT_EQ(bits(tec.above1000km), bits(one.above1000km)) << count;
    complete += tec.reason == TecReason::complete && tec.total > 0.0;
    leaving += tec.reason == TecReason::leavesBox;
  }
  EXPECT_GT(complete, 500u);
  EXPECT_GT(leaving, 100u);
}

}  // namespace
}  // namespace vprf::testing
