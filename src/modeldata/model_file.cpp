/*
 * Implements the open and close protocol and the diagnostics. The constructor either writes a
 * padded NOT EXISTS line or opens the unit and sets opened_. The destructor tests opened_, so only
 * a connected unit is closed. reject and checkInputAxis build FatalError messages that carry the
 * trimmed name, with numbers written by shortestText.
 */
#include "modeldata/model_file.hpp"

#include <charconv>

#include "textio/fatal_error.hpp"
#include "textio/format.hpp"
#include "textio/list_input.hpp"

namespace vprf {

ModelFile::ModelFile(UnitTable& units, int unit, const std::string& fileName)
    : units_(units), unit_(unit), name_(trimRight(fileName)) {
  if (!units_.exists(name_)) {
    std::string field = fileName;
    // Pads the untrimmed name to at least kTextWidth; a longer name is written whole.
    if (field.size() < kTextWidth) field.resize(kTextWidth, ' ');
    field += " NOT EXISTS ";
    writeFormatted(units_.console(), "(1x,A)", {std::string_view(field)});
    return;
  }
  units_.open(unit_, name_);
  opened_ = true;
}

ModelFile::~ModelFile() {
  if (opened_) units_.close(unit_);
}

void ModelFile::reject(std::string_view fault) const {
  throw FatalError("Model file '" + name_ + "': " + std::string(fault));
}

void ModelFile::checkInputAxis(int axis, const ExpansionAxis& description,
                               std::int32_t capacity) const {
  const std::string label = "axis " + std::to_string(axis);
  if (description.n < 1 || description.n > capacity) {
    reject(label + " has n = " + std::to_string(description.n) + ", outside 1.." +
           std::to_string(capacity));
  }
  // Mode is checked only for kinds 2 and 3; a powers axis accepts any mode.
  if ((description.kind == 2 || description.kind == 3) && description.mode < 1) {
    reject(label + (description.kind == 2 ? " (Chebyshev)" : " (Fourier)") + " has mode " +
           std::to_string(description.mode) + ", below 1");
  }
  if (description.hi == description.lo) {
    reject(label + " has an empty range, lo = hi = " + shortestText(description.lo));
  }
}

std::string shortestText(double value) {
  char buffer[32];
  // to_chars with no format argument gives the shortest form that reads back exactly; 32 bytes
  // hold any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void readAxisRange(TextUnit& unit, ExpansionAxis& axis) {
  readList(unit, {&axis.lo, &axis.hi, &axis.a, &axis.b}, false, false);
}

}  // namespace vprf
