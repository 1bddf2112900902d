#pragma once
// The node axes of a grid file: how many nodes an axis may have and where
// they lie between the first and last node the header stores. There is one
// rule for the nodes the program computes with (nodeAxis) and one for the
// decimal names of those nodes (decimalAxis, vprf/grid_data.hpp), both here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vprf {

// Nodes per axis, coarse and fine map grids alike.
inline constexpr int kMinNodes = 2;
inline constexpr int kMaxNodes = 101;

// Every node count of a grid axis lies in kMinNodes..kMaxNodes.
constexpr bool isValidNodeCount(std::int32_t n) { return n >= kMinNodes && n <= kMaxNodes; }

// Node k (0-based) of an axis of n nodes over [first, last] is
// first + f (last - first) with f = k / (n - 1) formed in single precision
// and the rest in double: for n = 81 over [-30, 50], node 1 is
// -28.99999998509884. The first min(n, axis.size()) nodes are written; an
// axis whose count is 0 or less is left unchanged.
void fillNodeAxis(std::span<double> axis, std::int32_t n, double first, double last);

// The n nodes of fillNodeAxis as a vector (n >= 2).
std::vector<double> nodeAxis(double first, double last, std::size_t n);

}  // namespace vprf
