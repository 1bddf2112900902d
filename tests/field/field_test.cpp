// The field of grid stacks: the profile at the nodes and between them, the
// limits of the box, heights and epochs, and its vertical TEC.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <vprf/field.hpp>
#include <vprf/models.hpp>
#include <vprf/profile.hpp>

#include "field/height_integral.hpp"
#include "field/stack_field.hpp"
#include "field/field_fixtures.hpp"
#include "support/scratch_dir.hpp"

namespace vprf::testing {
namespace {

// Reads node (i, j) of a stack stored row by row, index i + nx·j (node 2,1 of a 5-wide grid is 7);
// takes layers 0 to 4 and leaves the TEC layer 5 out, since a profile shape has only five
// parameters.
ProfileShape nodeShape(const Grid& g, std::size_t i, std::size_t j) {
  const std::size_t n = i + g.lon.size() * j;
  return {g.layers[0][n], g.layers[1][n], g.layers[2][n], g.layers[3][n], g.layers[4][n]};
}

// Calls the library's span-based density on a single height by viewing the local height and result
// as one-element spans; it is the reference every field value below is compared against.
double libraryDensity(const ProfileShape& shape, double ratio, double height) {
  double out = 0.0;
  density(shape, ratio, std::span<const double>(&height, 1), std::span<double>(&out, 1));
  return out;
}

// Exact equality, not a tolerance: at a node the field must hand the node's own parameters to the
// profile unchanged, for each ratio passed to both sides.
TEST(Field, AtNodesIsTheNodesPrintedProfileBitForBit) {
  const Grid g = slopedStack(5, 4, -10.0, 30.0, 35.0, 65.0);
  for (const double ratio : {2.5, 1.7}) {
    const Field field(g, ratio);
    for (std::size_t j = 0; j < g.lat.size(); ++j) {
      for (std::size_t i = 0; i < g.lon.size(); ++i) {
        for (const double h : printedHeights()) {
          ASSERT_EQ(field.density(g.lat[j], g.lon[i], h), libraryDensity(nodeShape(g, i, j), ratio, h))
              << "node " << i << "," << j << " at " << h << " km";
        }
        // 85 km, the field's lowest height in the box test below, is checked on its own beside the
        // printed heights.
        ASSERT_EQ(field.density(g.lat[j], g.lon[i], 85.0), libraryDensity(nodeShape(g, i, j), ratio, 85.0));
      }
    }
  }
}

// The places include edge points: latitude 35.0 lies on the south edge and longitude 30.0 on the
// east edge.
TEST(Field, BetweenNodesTheParametersAreBilinearAndTheDensityTheirProfile) {
  const Grid g = slopedStack(5, 4, -10.0, 30.0, 35.0, 65.0);
  const Field field(g);
  const struct {
    double latitude, longitude;
  } places[] = {{37.3, -8.1}, {50.0, 10.0}, {64.9, 29.9}, {35.0, 12.5}, {47.5, 30.0}};
  for (const auto& place : places) {
    // The cell and the fractions, computed here from the even spacing.
    const double fx = (place.longitude - g.lon[0]) / 10.0, fy = (place.latitude - g.lat[0]) / 10.0;
    // Clamped to the last cell so an east-edge point such as longitude 30.0 (fx = 4) uses cell 3
    // with t = 1 instead of indexing past the grid.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(fx), 3);
    const std::size_t j = std::min<std::size_t>(static_cast<std::size_t>(fy), 2);
    const double t = fx - i, u = fy - j;
    ProfileShape shape;
    ASSERT_TRUE(field.shapeAt(place.latitude, place.longitude, shape));
    const ProfileShape a = nodeShape(g, i, j), b = nodeShape(g, i + 1, j), c = nodeShape(g, i, j + 1),
                       d = nodeShape(g, i + 1, j + 1);
    // A pointer to member lets one weighting formula serve all five parameters.
    auto bilinear = [&](double ProfileShape::*p) {
      return (1 - t) * (1 - u) * a.*p + t * (1 - u) * b.*p + (1 - t) * u * c.*p + t * u * d.*p;
    };
    for (double ProfileShape::*p : {&ProfileShape::foF2, &ProfileShape::hmF2, &ProfileShape::hs, &ProfileShape::tH,
                                    &ProfileShape::hp}) {
      // A relative tolerance, as the field may form its fractions in a different order of
      // operations.
      EXPECT_NEAR(shape.*p, bilinear(p), 1e-12 * std::abs(bilinear(p))) << place.latitude << " " << place.longitude;
    }
    for (const double h : {90.0, 300.0, 1500.0, 20000.0}) {
      // Between nodes the density must equal the library profile of the interpolated shape
      // exactly; a field built without a ratio is expected to use 2.5.
      EXPECT_EQ(field.density(place.latitude, place.longitude, h), libraryDensity(shape, 2.5, h));
    }
  }
}

// The box is longitudes -10 to 30, latitudes 35 to 65, heights 85 to 20000 km; longitude 370 wraps
// to 10 and 350 to -10, while 349.9 (-10.1) falls outside and NaN has no value.
TEST(Field, HasNoValueOutsideTheBoxAndTheHeights) {
  const Field field(slopedStack(5, 4, -10.0, 30.0, 35.0, 65.0));
  const struct {
    double latitude, longitude, height;
    bool value;
  } cases[] = {
      {50.0, 10.0, 85.0, true},       {50.0, 10.0, 20000.0, true},  {50.0, 10.0, 84.999, false},
      {50.0, 10.0, 20000.01, false},  {34.99, 10.0, 300.0, false},  {65.01, 10.0, 300.0, false},
      {50.0, -10.01, 300.0, false},   {50.0, 30.01, 300.0, false},  {50.0, 370.0, 300.0, true},
      {50.0, 349.9, 300.0, false},    {50.0, 350.0, 300.0, true},   {50.0, NAN, 300.0, false},
  };
  for (const auto& c : cases) {
    const double n = field.density(c.latitude, c.longitude, c.height);
    EXPECT_EQ(std::isfinite(n), c.value) << c.latitude << " " << c.longitude << " " << c.height;
  }
  // The wrapped longitude must give the very same density, not just a finite one.
  EXPECT_EQ(field.density(50.0, 370.0, 300.0), field.density(50.0, 10.0, 300.0));
  // Latitude 70 lies north of the box: the TEC is NaN and the reason says the column leaves the
  // box.
  const Tec outside = field.verticalTec(70.0, 10.0);
  EXPECT_TRUE(std::isnan(outside.total));
  EXPECT_EQ(outside.reason, TecReason::leavesBox);
  // A bottom below 85 km and a bottom above the top are both rejected, as is a box whose west lies
  // east of its east.
  EXPECT_THROW(field.verticalTec(50.0, 10.0, 80.0, 1000.0), std::invalid_argument);
  EXPECT_THROW(field.verticalTec(50.0, 10.0, 500.0, 400.0), std::invalid_argument);
  EXPECT_THROW(Field(slopedStack(5, 4, 30.0, -10.0, 35.0, 65.0)), std::invalid_argument);
}

TEST(FieldSeries, InterpolatesTheParametersLinearlyInTime) {
  Grid early = slopedStack(3, 3, 0.0, 20.0, 40.0, 60.0);
  Grid late = early;
  for (auto& layer : late.layers) {
    for (double& v : layer) v *= 1.1;
  }
  // Epochs one hour apart, so t0 + 900 s below is a quarter of the way and mixes 0.75 of the early
  // stack with 0.25 of the late one.
  const double t0 = 5.0e8, t1 = t0 + 3600.0;
  const FieldSeries series({Field(early, 2.5, t0), Field(late, 2.5, t1)});
  const Field first(early), second(late);
  for (const double h : {100.0, 250.0, 800.0, 5000.0}) {
    EXPECT_EQ(series.density(45.0, 5.0, h, t0), first.density(45.0, 5.0, h));
    EXPECT_EQ(series.density(45.0, 5.0, h, t1), second.density(45.0, 5.0, h));
    // A quarter of the way: every parameter 0.75 p0 + 0.25 p1.
    ProfileShape a, b;
    first.shapeAt(45.0, 5.0, a);
    second.shapeAt(45.0, 5.0, b);
    const ProfileShape mixed{0.75 * a.foF2 + 0.25 * b.foF2, 0.75 * a.hmF2 + 0.25 * b.hmF2,
                             0.75 * a.hs + 0.25 * b.hs, 0.75 * a.tH + 0.25 * b.tH, 0.75 * a.hp + 0.25 * b.hp};
    EXPECT_EQ(series.density(45.0, 5.0, h, t0 + 900.0), libraryDensity(mixed, 2.5, h));
  }
  // Before the first epoch the density is NaN; after the last the TEC reports the time span.
  EXPECT_TRUE(std::isnan(series.density(45.0, 5.0, 300.0, t0 - 1.0)));
  EXPECT_EQ(series.verticalTec(45.0, 5.0, t1 + 1.0).reason, TecReason::outsideTimeSpan);
  // A series needs increasing epochs and one ratio for all its fields.
  EXPECT_THROW(FieldSeries({Field(late, 2.5, t1), Field(early, 2.5, t0)}), std::invalid_argument);
  EXPECT_THROW(FieldSeries({Field(early, 2.5, t0), Field(late, 2.0, t1)}), std::invalid_argument);
}

TEST(Field, ReadsTheEpochFromTheStacksName) {
  ScratchDir dir;
  const Grid g = slopedStack(3, 3, 0.0, 20.0, 40.0, 60.0);
  writeGridFile(dir.name("G201703161230.dat"), g);
  writeGridFile(dir.name("maps.dat"), g);
  // 542982600 s is 2017-03-16 12:30 UTC counted from 2000-01-01 00:00 UTC (6284 days plus 12.5 h);
  // a name without a stamp gives a NaN epoch.
  EXPECT_EQ(Field::read(dir.name("G201703161230.dat")).epoch(), 542982600.0);
  EXPECT_TRUE(std::isnan(Field::read(dir.name("maps.dat")).epoch()));
  // A grid of the TEC layer alone lacks the profile layers and cannot be read as a field.
  writeGridFile(dir.name("single.dat"), Grid{g.lon, g.lat, {g.layers[5]}});
  EXPECT_THROW(Field::read(dir.name("single.dat")), std::invalid_argument);
}

// The profiles of fits with the demo's models: the field's vertical TEC at
// a node against the TEC the fit matched, within its misfit and 0.5 %.
TEST(Field, VerticalTecAtANodeMatchesTheFittedTec) {
  const Models models = Models::load(std::string(VPRF_SOURCE_DIR) + "/demo");
  const struct {
    double foF2, hmF2, tec, latitude;
  } records[] = {{7.0, 280.0, 15.0, 50.0}, {11.0, 320.0, 45.0, 20.0}, {3.5, 240.0, 4.0, 60.0},
                 {9.0, 400.0, 30.0, -10.0}};
  double largest = 0.0, largestDifference = 0.0;
  for (const auto& r : records) {
    StationRecord record;
    record.year = 2017;
    record.month = 3;
    record.day = 16;
    record.hour = 12;
    record.latitude = r.latitude;
    record.longitude = 15.0;
    record.foF2 = r.foF2;
    record.hmF2 = r.hmF2;
    record.tec = r.tec;
    FitWorkspace workspace;
    const FitResult fit = models.fit(record, workspace);
    // Every node holds the fitted parameters, and the box covers each record's latitude at
    // longitude 15, so the column is the fit's own profile.
    const Field field(uniformStack({fit.foF2, fit.hmF2, fit.hs, fit.tH, fit.hp, fit.tec}, 0.0, 30.0, -20.0, 70.0));
    const Tec tec = field.verticalTec(r.latitude, 15.0);
    ASSERT_EQ(tec.reason, TecReason::complete);
    EXPECT_LE(std::abs(tec.total - fit.tec), fit.misfit + 0.005 * fit.tec) << r.foF2 << " " << r.tec;
    // |vertical - measured| - misfit is +-|vertical - modelled|: the two rules.
    largest = std::max(largest, std::abs(std::abs(tec.total - fit.tec) - fit.misfit) / fit.tec);
    largestDifference = std::max(largestDifference, fit.misfit / fit.tec);
    // The part above 1000 km must be a positive share smaller than the whole column.
    EXPECT_GT(tec.above1000km, 0.0);
    EXPECT_LT(tec.above1000km, tec.total);
  }
  std::printf("vertical TEC against the fit's modelled TEC: %.3g %% of the TEC at most (misfits up to %.3g %%)\n",
              100.0 * largest, 100.0 * largestDifference);
}

// The profile's breaks make eight Gauss-Legendre nodes per piece enough:
// against pieces cut 16 times finer, over profiles across the fit's range.
TEST(VerticalTec, AgreesWithSixteenTimesFinerPieces) {
  const struct {
    double foF2, hmF2, hs, tH, hp;
  } profiles[] = {{7.0, 280.0, 40.0, 700.0, 600.0},  {12.0, 350.0, 60.0, 1200.0, 3000.0},
                  {2.0, 200.0, 8.0, 440.0, 50.0},     {15.0, 500.0, 300.0, 6000.0, 9000.0},
                  {5.0, 150.0, 4.5, 330.0, 20.0},     {9.0, 990.0, 120.0, 2178.0, 1500.0}};
  for (const auto& p : profiles) {
    for (const double ratio : {2.5, 1.0}) {
      // Ratios 2.5 and 1.0 and the height spans below are tested, with the sixteen-times-finer
      // split as the reference at 1e-7 of the total.
      const StackField stack(uniformStack({p.foF2, p.hmF2, p.hs, p.tH, p.hp, 10.0}, 0, 10, 0, 10), ratio, kNoValue);
      const FieldInstant field(stack, nullptr, 0.0);
      for (const auto& [bottom, top] : {std::pair{85.0, 20000.0}, std::pair{300.0, 1000.0}, std::pair{120.0, 5000.0}}) {
        const TecSplit tec = verticalTec(field, 5.0, 5.0, bottom, top);
        const TecSplit fine = verticalTec(field, 5.0, 5.0, bottom, top, 16);
        EXPECT_NEAR(tec.total, fine.total, 1e-7 * fine.total) << p.hs << " " << bottom << "-" << top;
        EXPECT_NEAR(tec.above1000km, fine.above1000km, 1e-7 * fine.total) << p.hs;
      }
    }
  }
}

}  // namespace
}  // namespace vprf::testing
