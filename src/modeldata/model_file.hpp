#pragma once
// The protocol every model data loader follows: test that the file exists,
// report a missing one on the console, connect it, read it, release it.
// Also the checks of the model invariants that the evaluators rely on.
#include <cstdint>
#include <string>
#include <string_view>

#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// A model data file connected to a unit for the lifetime of the object.
class ModelFile {
 public:
  // fileName is the 128-character text slot; the file is looked up without
  // its trailing blanks. When it does not exist, the console gets the line
  // " <name field> NOT EXISTS " (format "(1x,A)", the field at least 128
  // characters wide) and nothing is opened.
  ModelFile(UnitTable& units, int unit, const std::string& fileName);
  // Releases the unit, also when a read or a check stopped the load.
  ~ModelFile();
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;

  bool opened() const { return opened_; }
  TextUnit& unit() { return units_[unit_]; }
  const std::string& name() const { return name_; }

  // Stops the run: FatalError "Model file '<name>': <fault>".
  [[noreturn]] void reject(std::string_view fault) const;

  // Rejects an input axis the evaluators cannot use: n outside 1..capacity,
  // a Chebyshev or Fourier axis with mode below 1, or hi = lo. `axis` is the
  // 1-based number used in the diagnostic.
  void checkInputAxis(int axis, const ExpansionAxis& description, std::int32_t capacity) const;

 private:
  UnitTable& units_;
  int unit_;
  std::string name_;
  bool opened_ = false;
};

// Shortest text that reads back as the same double ("5", "0.1", "-1e+30").
std::string shortestText(double value);

// One header line of an axis: its range "lo hi a b", read without handling.
void readAxisRange(TextUnit& unit, ExpansionAxis& axis);

}  // namespace vprf
