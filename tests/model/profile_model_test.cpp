#include "model/profile_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vprf {
namespace {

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

// The table-and-step positions against the binary searches: every grid
// height, a step either side of it, every multiple of 5 km up to the top and
// past it (the table's cells are 10 km), and values off the grid and not
// finite.
TEST(HeightGridTest, PositionsMatchTheBinarySearches) {
  const auto& h = heightGrid();
  std::vector<double> xs = {-1e300, -1.0, -0.0, 0.0, 84.999, 20000.5, 1e300, INFINITY, -INFINITY, NAN};
  for (const double height : h) {
    for (const double x : {height, std::nextafter(height, 0.0), std::nextafter(height, 1e9), height - 2.5}) {
      xs.push_back(x);
    }
  }
  for (int k = 0; k <= 4100; ++k) {
    xs.push_back(5.0 * k);
    xs.push_back(std::nextafter(5.0 * k, 0.0));
  }
  for (const double x : xs) {
    EXPECT_EQ(gridIndexAbove(x), static_cast<std::size_t>(std::upper_bound(h.begin(), h.end(), x) - h.begin())) << x;
    EXPECT_EQ(gridIndexAtOrAbove(x), static_cast<std::size_t>(std::lower_bound(h.begin(), h.end(), x) - h.begin()))
        << x;
  }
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

}  // namespace
}  // namespace vprf
