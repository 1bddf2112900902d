#pragma once
// Loaders of the tensor-product coefficient files: the five-input models
// (VPRF.CF4 scale height, VPRF.CF5 transition ratio) and the three-input
// model (VPRF.CF3).
//
// Five-input layout, one list-directed request per group:
//   5 lines  lo hi a b          (axes 1..5)
//   5 lines  kind mode n        (axes 1..5)
//   N reals  the coefficients, N = n1 n2 n3 n4 n5, C(i1..i5) with i1 fastest,
//            over any number of lines
// Three-input layout: 3 axis lines, 3 lines "kind mode clampFlag n", a line
// with the two output limits only when clampFlag of axis 3 is positive, then
// the n1 n2 n3 coefficients.
//
// A missing file gives loadStatus 1000 (2000 for the three-input model).
// Malformed or short content stops the run (FatalError from the reader), and
// so does an axis the evaluators cannot use: n outside 1..capacity
// (5, 5, 7, 3, 3; 8 for every three-input axis), a Chebyshev or Fourier axis
// with mode below 1, or hi = lo. The counts are checked before the
// coefficients are read.
#include <cstdint>
#include <string>

#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

void loadTensorModel(UnitTable& units, int unit, const std::string& fileName, TensorModel& model,
                     std::int32_t& loadStatus);

void loadThreeInputModel(UnitTable& units, int unit, const std::string& fileName,
                         ThreeInputModel& model, std::int32_t& loadStatus);

}  // namespace vprf
