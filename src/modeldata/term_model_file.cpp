/*
 * Reads the seven header rows and checks the six inputs and the output row. It then reads term
 * records until readList stops succeeding, appending each checked term's indices and coefficient.
 * The largest index sum over all terms becomes the status against row 7's n, so the caller decides
 * whether the file is accepted.
 */
#include "modeldata/term_model_file.hpp"

#include <array>

#include "modeldata/model_file.hpp"
#include "textio/format.hpp"
#include "textio/list_input.hpp"

namespace vprf {

namespace {

void checkOutputRow(const ModelFile& file, const ExpansionAxis& row) {
  // The output row is not passed to checkInputAxis, so equal lo and hi are allowed there; only a =
  // b is rejected.
  if (row.b == row.a) {
    file.reject("output row 7 has an empty range, a = b = " + shortestText(row.a));
  }
  // Written as not-greater-than-zero, so a NaN lo is rejected too.
  if (row.kind < 0 && !(row.lo > 0.0)) {
    file.reject("output row 7 has the logarithmic transform with lo = " + shortestText(row.lo) +
                ", not positive");
  }
}

}  // namespace

void loadTermModel(UnitTable& units, int unit, const std::string& fileName, TermModel& model,
                   std::int32_t& loadStatus) {
  loadStatus = 0;
  ModelFile file(units, unit, fileName);
  if (!file.opened()) {
    loadStatus = 1000;
    return;
  }
  // Resets each field, then reserves room for maxTerms, so the pushes below never reallocate.
  model.rows = {};
  model.termCount = 0;
  model.largestIndexSum = 0;
  model.indices.clear();
  model.coefficients.clear();
  model.indices.reserve(TermModel::maxTerms);
  model.coefficients.reserve(TermModel::maxTerms);

  TextUnit& in = file.unit();
  for (auto& row : model.rows) readAxisRange(in, row);
  for (auto& row : model.rows) readList(in, {&row.kind, &row.mode, &row.n}, false, false);
  for (std::size_t d = 0; d < 6; ++d) {
    file.checkInputAxis(static_cast<int>(d) + 1, model.rows[d], TermModel::maxBasis);
  }
  checkOutputRow(file, model.rows[6]);

  // One buffer for all records: a record cut short keeps the previous
  // record's values in the items it does not reach.
  std::int32_t number = 0;
  std::array<std::int32_t, 6> index{};
  double coefficient = 0.0;
  std::int32_t largest = 0;
  while (readList(in,
                  {&number, &index[0], &index[1], &index[2], &index[3], &index[4], &index[5],
                   &coefficient},
                  true, true)
             .ok()) {
    // The 1-based position this record would take. The limit check fires on record 8193, before it
    // is stored.
    const auto counter = static_cast<std::int32_t>(model.indices.size()) + 1;
    if (counter > TermModel::maxTerms) {
      file.reject("more than " + std::to_string(TermModel::maxTerms) + " terms");
    }
    // A mismatch only warns; the term is still stored at position counter and number is not kept.
    if (number != counter) writeList(units.console(), {std::string_view(" Error in CFN ")});
    std::int32_t sum = 0;
    for (std::size_t d = 0; d < 6; ++d) {
      // Each index is checked against its row's n, which checkInputAxis has bounded to 1..511.
      if (index[d] < 1 || index[d] > model.rows[d].n) {
        file.reject("term " + std::to_string(counter) + " has index " + std::to_string(index[d]) +
                    " on axis " + std::to_string(d + 1) + ", outside 1.." +
                    std::to_string(model.rows[d].n));
      }
      sum += index[d];
    }
    // For example, indices 1,2,1,1,3,1 give a sum of 9.
    if (sum > largest) largest = sum;
    model.indices.push_back(index);
    model.coefficients.push_back(coefficient);
  }
  // The term count is the vector size, so it also covers terms whose running number mismatched.
  model.termCount = static_cast<std::int32_t>(model.indices.size());
  model.largestIndexSum = largest;
  // Modular like the 32-bit arithmetic of the status; the sum is at most 6 * 511.
  loadStatus = static_cast<std::int32_t>(static_cast<std::int64_t>(largest) - model.rows[6].n);
}

}  // namespace vprf
