#pragma once
// Free-format ("list-directed") reading of numbers, and whole-line reading.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

enum class ReadStatus { Ok, EndOfFile, Error };

struct ReadOutcome {
  ReadStatus status = ReadStatus::Ok;
  std::string message;  // for Error: "Bad integer for item 2 in list input" etc.
  // Bit k set: target k (0-based, k < 64) received a value in this request.
  // Targets left out (null values, a slash, an end or error before them) keep
  // what they held.
  std::uint64_t assigned = 0;
  bool ok() const { return status == ReadStatus::Ok; }
};

// A target of a list-directed request: a 32-bit integer or a 64-bit real.
using ListTarget = std::variant<std::int32_t*, double*>;

// The fault of a request whose handling switch is off: what() names the
// unit, the file and the fault, as the batch program reports it; outcome()
// is the fault alone (status and message), for readers that name the file
// and line in their own words.
class ListInputError : public FatalError {
 public:
  ListInputError(const std::string& message, ReadOutcome outcome)
      : FatalError(message), outcome_(std::move(outcome)) {}
  const ReadOutcome& outcome() const { return outcome_; }

 private:
  ReadOutcome outcome_;
};

// One list-directed request starting on the line after the last line touched.
// With a handling switch off, the corresponding outcome throws ListInputError
// naming the unit, the file and the fault ("End of file" or the message).
ReadOutcome readList(TextUnit& unit, std::span<const ListTarget> targets,
                     bool endHandling, bool errorHandling);
inline ReadOutcome readList(TextUnit& unit, std::initializer_list<ListTarget> targets,
                            bool endHandling, bool errorHandling) {
  return readList(unit, std::span<const ListTarget>(targets.begin(), targets.size()),
                  endHandling, errorHandling);
}

// One line into a field of kTextWidth characters, blank-padded or cut.
ReadOutcome readLine(TextUnit& unit, std::string& field, bool endHandling, bool errorHandling);

}  // namespace vprf
