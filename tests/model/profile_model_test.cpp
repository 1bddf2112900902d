#include "model/profile_model.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>
#include <string>

#include "fit_fixture.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::FitWorld;
using testing::InputRanges;

TEST(HeightGridTest, RunsFrom85To20000InTheFixedSteps) {
  const auto& h = heightGrid();
  struct Node {
    int index;
    double height;
  };
  for (const Node& n : {Node{0, 85}, Node{1, 90}, Node{82, 495}, Node{83, 500}, Node{132, 990},
                        Node{133, 1000}, Node{182, 1980}, Node{183, 2000}, Node{242, 4950},
                        Node{243, 5000}, Node{292, 9900}, Node{293, 10000}, Node{343, 20000}}) {
    EXPECT_EQ(h[n.index], n.height) << n.index;
  }
  for (int i = 1; i < kHeightGridSize; ++i) EXPECT_GT(h[i], h[i - 1]);
}

TEST(ChapmanShapeTest, FollowsTheLayerFormula) {
  struct Case {
    double h, hm, scaleHeight, shape;
  };
  for (const Case& c : {Case{300, 300, 50, 1.0}, Case{325, 300, 50, std::exp(-0.5 * std::exp(-1.0))},
                        Case{275, 300, 50, std::exp(0.5 * (2.0 - std::exp(1.0)))},
                        Case{85, 990, 4, 0.0}}) {
    EXPECT_DOUBLE_EQ(chapmanShape(c.h, c.hm, c.scaleHeight), c.shape) << c.h;
  }
}

// The shape skips exp(-z) far above the layer, where it cannot change
// 1 - z; the result must stay that of the full formula bit for bit.
TEST(ChapmanShapeTest, MatchesTheFullFormulaBitForBit) {
  for (double z = -800.0; z < 2000.0; z += 0.0137) {
    const double full = std::exp(0.5 * (1.0 - z - std::exp(-z)));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(chapmanShape(z, 0.0, 2.0)), std::bit_cast<std::uint64_t>(full)) << z;
  }
}

TEST(ProfileDensityTest, SumsTheTwoLayers) {
  const ProfileParameters p = makeProfileParameters(10.0, 300.0, 50.0, 900.0, 400.0);
  EXPECT_EQ(p.nmF2(), 1240000.0);
  EXPECT_EQ(p.nT, 1240000.0 * chapmanShape(900.0, 300.0, 50.0));
  // At the peak the F2 term is NmF2 itself.
  EXPECT_EQ(profileDensity(300.0, p, 2.5), 1240000.0 + p.nT * chapmanShape(300.0, 900.0, 400.0));
  // Below the peak the F2 layer uses bottomsideRatio * Hs: a larger ratio
  // gives a thicker bottomside.
  EXPECT_EQ(profileDensity(250.0, p, 2.0),
            1240000.0 * chapmanShape(250.0, 300.0, 100.0) + p.nT * chapmanShape(250.0, 900.0, 400.0));
  EXPECT_GT(profileDensity(200.0, p, 3.0), profileDensity(200.0, p, 2.0));
  EXPECT_EQ(profileDensity(350.0, p, 3.0), profileDensity(350.0, p, 2.0));
}

class ProfilerTest : public ::testing::Test {
 protected:
  FitWorld world;
  std::ostringstream out;
  TextUnit console{kConsoleUnit, &out};
};

TEST_F(ProfilerTest, PeakLimitLineLayout) {
  writePeakLimitLine(console, 20, kRecordTag);
  writePeakLimitLine(console, 1, kPointTag);
  EXPECT_EQ(out.str(), "          20  PxVPR-err\n           1  P0VPR-err\n");
}

RecordStamp recordStamp() {
  RecordStamp s;
  s.data = {2018, 6, 15, 12, 30, 0, 0, 0};
  return s;
}

RecordValues recordValues(double foF2, double hmF2) {
  RecordValues v;
  for (std::size_t k = 1; k <= 30; ++k) v(k) = -1000.0 - static_cast<double>(k);
  v(1) = -100.0;
  v(2) = 50.0;
  v(3) = 350.0;
  v(4) = foF2;
  v(5) = hmF2;
  v(6) = 30.0;
  return v;
}

TEST_F(ProfilerTest, RecordProfilerWritesBackTheFit) {
  const RecordStamp stamp = recordStamp();
  RecordValues values = recordValues(0.5, 250.0);
  const std::int32_t status = profileRecord(stamp, values, *world.tables, world.config, world.scratch, console);

  StationRecord in;
  in.latitude = 50.0;
  in.longitude = 350.0;
  in.foF2 = 0.5;
  in.hmF2 = 250.0;
  in.tec = 30.0;
  in.year = 2018;
  in.month = 6;
  in.day = 15;
  in.hour = 12;
  in.minute = 30;
  const FitResult fit = world.fit(in);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), "           1  PxVPR-err\n");
  EXPECT_EQ(values(1), fit.magneticLatitude);
  EXPECT_EQ(values(2), 50.0);
  EXPECT_EQ(values(3), -10.0);
  EXPECT_EQ(values(4), 0.5);  // the limit acts on a working copy
  EXPECT_EQ(values(5), 250.0);
  EXPECT_EQ(values(6), fit.hs);
  EXPECT_EQ(values(7), fit.tH);
  EXPECT_EQ(values(8), fit.hp);
  EXPECT_EQ(values(9), 30.0);
  EXPECT_EQ(values(10), -1010.0);
  EXPECT_EQ(values(11), -1011.0);
  EXPECT_EQ(values(12), fit.misfit);
  EXPECT_EQ(values(13), 12.5);
  for (int k = 1; k <= 17; ++k) {
    EXPECT_EQ(values(13 + k), profileDensity(50.0 + 50.0 * k, profileParameters(fit), world.config.fit.bottomsideRatio))
        << k;
  }
  EXPECT_EQ(fit.foF2, 1.0);
}

TEST_F(ProfilerTest, RecordInRangeWritesNoLine) {
  RecordValues values = recordValues(8.0, 300.0);
  EXPECT_EQ(profileRecord(recordStamp(), values, *world.tables, world.config, world.scratch, console), 0);
  EXPECT_EQ(out.str(), "");
}

// A high peak with a 4 km scale height: every density from 100 to 900 km
// underflows and is stored as the floor.
TEST_F(ProfilerTest, SeventeenPointProfileHasAFloor) {
  world.config.fit.searchRounds = 0;
  world.tables->scaleHeightModel = testing::constantTensorModel(1.6, InputRanges::realistic);
  RecordValues values = recordValues(16.0, 990.0);
  profileRecord(recordStamp(), values, *world.tables, world.config, world.scratch, console);
  EXPECT_EQ(values(6), 4.0);
  for (std::size_t k = 14; k <= 30; ++k) EXPECT_EQ(values(k), 1e-71) << k;
}

TEST_F(ProfilerTest, PointProfilerIgnoresSecondsAndKeepsInputs) {
  PointValues values;
  values.data = {-100.0, 50.0, 200.0, 5.0, 1000.0, 11.0, 22.0, 33.0, 25.0};
  PointStamp stamp;
  stamp.data = {2018, 6, 15, 12, 30, 45, 999};
  const std::int32_t status = profilePoint(stamp, values, *world.tables, world.config, world.scratch, console);

  StationRecord in;
  in.latitude = 50.0;
  in.longitude = 200.0;
  in.foF2 = 5.0;
  in.hmF2 = 1000.0;
  in.tec = 25.0;
  in.year = 2018;
  in.month = 6;
  in.day = 15;
  in.hour = 12;
  in.minute = 30;
  const FitResult fit = world.fit(in);

  EXPECT_EQ(status, 20);
  EXPECT_EQ(out.str(), "          20  P0VPR-err\n");
  EXPECT_EQ(values(1), fit.magneticLatitude);
  EXPECT_EQ(values(2), 50.0);
  EXPECT_EQ(values(3), -160.0);
  EXPECT_EQ(values(4), 5.0);
  EXPECT_EQ(values(5), 1000.0);
  EXPECT_EQ(values(6), fit.hs);
  EXPECT_EQ(values(7), fit.tH);
  EXPECT_EQ(values(8), fit.hp);
  EXPECT_EQ(values(9), 25.0);
}

}  // namespace
}  // namespace vprf
