#pragma once
// Loader of the term-list expansion file (VPRF.CF6):
//   7 lines  lo hi a b      (rows 1-6 the inputs, row 7 the output)
//   7 lines  kind mode n    (row 7: transform, clamp, declared limit of the
//                            index sum)
//   then to the end of the file, one record per term:
//            number I1 I2 I3 I4 I5 I6 coefficient
// The term list ends at the end of the file or at the first malformed
// record (not stored). A running number out of sequence writes the
// list-directed line " Error in CFN " to the console and changes nothing.
#include <cstdint>
#include <string>

#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// loadStatus is 1000 for a missing file, otherwise the largest index sum of
// the terms (0 without terms) minus the declared limit n of row 7; a positive
// value means the file is not acceptable. Malformed or short header content
// stops the run, and so does a model the evaluator cannot use, whatever the
// status: an input row with n outside 1..511, a Chebyshev or Fourier row with
// mode below 1, hi = lo on an input row, b = a on row 7, lo <= 0 on row 7 with
// the logarithmic transform (kind < 0), more than 8192 terms, or a term index
// outside 1..n of its row.
void loadTermModel(UnitTable& units, int unit, const std::string& fileName, TermModel& model,
                   std::int32_t& loadStatus);

}  // namespace vprf
