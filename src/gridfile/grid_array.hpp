#pragma once
// One grid's values in a fixed 101 x 101 array, as the map stages keep
// them job after job and the grid files are read into and written from.
#include <cstddef>
#include <vector>

#include "gridfile/grid_axes.hpp"

namespace vprf {

// Node (i, j) (1-based, i along x) at element (i - 1) + 101 (j - 1).
struct GridArray {
  std::vector<double> values = std::vector<double>(kMaxNodes * kMaxNodes);
  double& operator()(int i, int j) { return values[static_cast<std::size_t>((i - 1) + kMaxNodes * (j - 1))]; }
  double operator()(int i, int j) const { return values[static_cast<std::size_t>((i - 1) + kMaxNodes * (j - 1))]; }
};

}  // namespace vprf
