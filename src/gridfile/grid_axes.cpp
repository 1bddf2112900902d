/*
 * Places the nodes of a grid axis between the first and last node a header stores, once in the
 * mixed single and double arithmetic the program computes with and once rounded to fifteen
 * significant decimal digits.
 */
#include "gridfile/grid_axes.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <vprf/grid_data.hpp>

namespace vprf {

void fillNodeAxis(std::span<double> axis, std::int32_t n, double first, double last) {
  if (n <= 0) return;
  const std::size_t stored = std::min(static_cast<std::size_t>(n), axis.size());
  for (std::size_t k = 0; k < stored; ++k) {
    // The fraction is rounded to float before it is widened, so node 1 of 81 over [-30, 50] is
    // -28.99999998509884 rather than -29.
    const float f = static_cast<float>(k) / static_cast<float>(n - 1);
    axis[k] = first + static_cast<double>(f) * (last - first);
  }
}

std::vector<double> nodeAxis(double first, double last, std::size_t n) {
  std::vector<double> nodes(n);
  fillNodeAxis(nodes, static_cast<std::int32_t>(n), first, last);
  return nodes;
}

std::vector<double> decimalAxis(double first, double last, std::size_t count) {
  std::vector<double> nodes(count);
  const double n = static_cast<double>(count) - 1.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double kk = static_cast<double>(k);
    char text[32];
    // The weighted form is printed to 15 significant digits and read back, so each node equals its
    // own decimal name.
    std::snprintf(text, sizeof text, "%.15g", (first * (n - kk) + last * kk) / n);
    nodes[k] = std::strtod(text, nullptr);
  }
  if (count > 0) {
    // The end nodes are set exactly, whatever the weighted form gave.
    nodes.front() = first;
    nodes.back() = last;
  }
  return nodes;
}

}  // namespace vprf
