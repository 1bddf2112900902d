#pragma once
// The Chapman shape of one layer over many heights at once, the inner work
// of every trial of the topside fit.
#include <cstddef>

namespace vprf {

// shape[k] = chapmanShapeAt(heights[k] - peak, k < below ? halfBelow :
// halfAbove) for k < n, bit for bit: z = offset / half, then
// exp(0.5 (1 - z - exp(-z))) with exp(-z) left out above z = 40. Four heights
// at a time when the four-lane exponential is active (vectorExpActive), else
// one by one. Heights in km; the halves are half the layer's scale height.
void chapmanShapes(const double* heights, std::size_t n, double peak, std::size_t below,
                   double halfBelow, double halfAbove, double* shape);

}  // namespace vprf
