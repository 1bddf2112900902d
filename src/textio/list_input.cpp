/*
 * Reads free-format numbers from a TextUnit into integer and real targets, and reads whole lines
 * into fixed-width text fields. readList hands the work to scanList, which takes lines from the
 * unit and splits them into tokens at blanks, commas and semicolons, stopping at a slash or once
 * every target is filled. Each token goes through assign to parseInteger or parseReal, and an
 * "r*value" token first goes through parseRepeat. scanList records in a 64-bit mask which targets
 * received values, then finish turns an end of file or an error into a ListInputError unless the
 * matching handling switch is on.
 */
#include "textio/list_input.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "textio/fatal_error.hpp"

namespace vprf {

namespace {

constexpr std::int64_t kMaxRepeat = 200000000;
// Negative values share this limit, so "-2147483648" has magnitude 2147483648 and reports
// Overflow.
constexpr std::int64_t kMaxInteger = 2147483647;
// Exponents are saturated here before conversion; any value this far out is
// an overflow or an underflow whatever the mantissa length.
constexpr std::int64_t kExponentLimit = 999999999;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that end a value: separators and the slash (line ends end it too).
bool endsValue(char c) { return isBlank(c) || c == ',' || c == ';' || c == '/'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text side is lowered, so the word must be given in lower case.
bool equalsNoCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

std::string itemMessage(const char* before, std::size_t item, const char* after) {
  std::string text = before;
  text += std::to_string(item);
  text += after;
  return text;
}

enum class Parse { Ok, Bad, Overflow };

// Optional sign and decimal digits, magnitude at most 2147483647.
Parse parseInteger(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A lone sign or empty text is Bad, never zero.
  if (i == text.size()) return Parse::Bad;
  std::int64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    if (!isDigit(text[i])) return Parse::Bad;
    magnitude = magnitude * 10 + (text[i] - '0');
    // Clamping keeps the product inside int64 however many digits follow, so a 30-digit value
    // still ends as Overflow.
    if (magnitude > kMaxInteger) {
      overflow = true;
      magnitude = kMaxInteger;
    }
  }
  if (overflow) return Parse::Overflow;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return Parse::Ok;
}

// Sign, digits with at most one point, then an exponent written with E, D or
// Q, or as a bare signed integer ("1.5+3"); or Inf, Infinity, NaN.
Parse parseReal(std::string_view text, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string_view body = text.substr(i);
  // The names must match the whole rest after the sign; "infx" falls through, finds no digit and
  // is Bad.
  if (equalsNoCase(body, "inf") || equalsNoCase(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return Parse::Ok;
  }
  if (equalsNoCase(body, "nan")) {
    value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    return Parse::Ok;
  }
  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  std::size_t integerDigits = 0;
  std::size_t firstNonZero = std::string_view::npos;  // among the mantissa digits
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      // Positions count digits only and skip the point: for "0.05" firstNonZero is 2 and
      // integerDigits is 1.
      if (c != '0' && firstNonZero == std::string_view::npos) firstNonZero = digits;
      ++digits;
      if (!point) ++integerDigits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A bare point or bare sign has no digit and is Bad.
  if (digits == 0) return Parse::Bad;
  const std::string_view mantissa = text.substr(mantissaStart, i - mantissaStart);
  std::int64_t exponent = 0;
  if (i < text.size()) {
    const char c = lower(text[i]);
    // In "1.5+3" the '+' is not consumed here and is read below as the exponent's sign.
    if (c == 'e' || c == 'd' || c == 'q')
      ++i;
    else if (c != '+' && c != '-')
      return Parse::Bad;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
    // A letter or sign with no digits after it ("1e", "2+") is Bad.
    if (i == text.size()) return Parse::Bad;
    for (; i < text.size(); ++i) {
      if (!isDigit(text[i])) return Parse::Bad;
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentLimit);
    }
    if (exponentNegative) exponent = -exponent;
  }
  // An all-zero mantissa gives a signed zero directly, whatever its exponent.
  if (firstNonZero == std::string_view::npos) {
    value = negative ? -0.0 : 0.0;
    return Parse::Ok;
  }
  // Conversion of a normalised copy "-mantissa e exponent"; the stack buffer
  // holds every ordinary number, longer mantissas use the heap.
  char stackBuffer[128];
  std::string heapBuffer;
  // The 13 extra characters hold the sign, the 'e' and a saturated exponent of at most a minus and
  // nine digits.
  const std::size_t length = mantissa.size() + 13;
  char* buffer = stackBuffer;
  if (length > sizeof stackBuffer) {
    heapBuffer.resize(length);
    buffer = heapBuffer.data();
  }
  char* out = buffer;
  if (negative) *out++ = '-';
  out = std::copy(mantissa.begin(), mantissa.end(), out);
  *out++ = 'e';
  out = std::to_chars(out, buffer + length, exponent).ptr;
  const auto result = std::from_chars(buffer, out, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: infinity for a large magnitude, zero for a tiny one.
    const std::int64_t magnitude = exponent + static_cast<std::int64_t>(integerDigits) -
                                   static_cast<std::int64_t>(firstNonZero);
    // The decimal magnitude decides the side: "9.5e400" gives 400 + 1 - 0 = 401, infinity;
    // "0.001e-400" gives -400 + 1 - 3 = -402, zero.
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  } else if (result.ec != std::errc() || result.ptr != out) {
    return Parse::Bad;
  }
  return Parse::Ok;
}

// Assigns one value text to a target; item is its 1-based position.
ReadOutcome assign(const ListTarget& target, std::string_view text, std::size_t item) {
  ReadOutcome outcome;
  // The target's type picks the parser, so an integer target rejects "1.0" and a real target
  // accepts "1".
  if (auto* integer = std::get_if<std::int32_t*>(&target)) {
    std::int32_t value = 0;
    const Parse parse = parseInteger(text, value);
    if (parse == Parse::Ok) {
      **integer = value;
    } else {
      outcome.status = ReadStatus::Error;
      outcome.message = parse == Parse::Overflow
                            ? itemMessage("Integer overflow while reading item ", item, "")
                            : itemMessage("Bad integer for item ", item, " in list input");
    }
  } else {
    double value = 0.0;
    if (parseReal(text, value) == Parse::Ok) {
      *std::get<double*>(target) = value;
    } else {
      outcome.status = ReadStatus::Error;
      outcome.message = itemMessage("Bad real number in item ", item, " of list input");
    }
  }
  return outcome;
}

// The repeat count before '*': a positive decimal integer of at most 200000000.
ReadOutcome parseRepeat(std::string_view text, std::size_t item, std::int64_t& count) {
  ReadOutcome outcome;
  count = 0;
  bool overflow = false;
  // A non-digit marks the count as -1, which is reported as a bad count below.
  for (const char c : text) {
    if (!isDigit(c)) {
      count = -1;
      break;
    }
    count = count * 10 + (c - '0');
    if (count > kMaxRepeat) {
      overflow = true;
      count = kMaxRepeat;
    }
  }
  // Checks run in order: empty or non-digit text ("*5", "x*5") is Bad before overflow, and
  // overflow before zero ("0*5").
  if (text.empty() || count < 0) {
    outcome.status = ReadStatus::Error;
    outcome.message = itemMessage("Bad repeat count in item ", item, " of list input");
  } else if (overflow) {
    outcome.status = ReadStatus::Error;
    outcome.message = itemMessage("Repeat count overflow in item ", item, " of list input");
  } else if (count == 0) {
    outcome.status = ReadStatus::Error;
    outcome.message = itemMessage("Zero repeat count in item ", item, " of list input");
  }
  return outcome;
}

// Applies the handling switches: an outcome the caller does not handle stops the run.
ReadOutcome finish(const TextUnit& unit, ReadOutcome outcome, bool endHandling,
                   bool errorHandling) {
  // Ok always passes through; a thrown error still carries the outcome, including its assigned
  // mask.
  const bool handled = outcome.status == ReadStatus::Ok ||
                       (outcome.status == ReadStatus::EndOfFile && endHandling) ||
                       (outcome.status == ReadStatus::Error && errorHandling);
  if (handled) return outcome;
  std::string text = "Input error on unit " + std::to_string(unit.number()) + ", file '";
  text += unit.name();
  text += "': ";
  text += outcome.status == ReadStatus::EndOfFile ? std::string("End of file") : outcome.message;
  throw ListInputError(text, std::move(outcome));
}

ReadOutcome endOfFile() {
  ReadOutcome outcome;
  outcome.status = ReadStatus::EndOfFile;
  return outcome;
}

void markAssigned(std::uint64_t& assigned, std::size_t target) {
  // Targets from index 64 on are filled but not recorded.
  if (target < 64) assigned |= std::uint64_t{1} << target;
}

// The request proper. Each return leaves the unit at the start of the line
// after the last line touched, which discards the rest of that line.
ReadOutcome scanList(TextUnit& unit, std::span<const ListTarget> targets, std::uint64_t& assigned) {
  // With no targets a line is still consumed; only an end of file is reported.
  if (targets.empty()) return unit.nextLine() ? ReadOutcome{} : endOfFile();
  std::size_t next = 0;    // index of the next target to fill
  // Starts true, so a leading comma is a null value for the first target; it carries across line
  // ends.
  bool afterComma = true;  // a comma here would be a null value
  for (;;) {
    const std::optional<std::string_view> current = unit.nextLine();
    // An end of file part way through keeps the values already assigned.
    if (!current) return endOfFile();
    const std::string_view line = *current;
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (isBlank(c)) {
        ++i;
        continue;
      }
      if (c == ',' || c == ';') {
        // Only a second separator in a row skips a target: ",5" leaves target 0 as it was and puts
        // 5 in target 1, while "1 , 2" fills targets 0 and 1.
        if (afterComma && ++next == targets.size()) return {};
        afterComma = true;
        ++i;
        continue;
      }
      // A slash ends the request; the remaining targets keep what they held.
      if (c == '/') return {};
      std::size_t end = i;
      while (end < line.size() && !endsValue(line[end])) ++end;
      const std::string_view token = line.substr(i, end - i);
      i = end;
      afterComma = false;
      const std::size_t star = token.find('*');
      if (star == std::string_view::npos) {
        // Messages number items from 1, matching the target's position.
        ReadOutcome outcome = assign(targets[next], token, next + 1);
        if (!outcome.ok()) return outcome;
        markAssigned(assigned, next);
        if (++next == targets.size()) return {};
        continue;
      }
      std::int64_t count = 0;
      ReadOutcome outcome = parseRepeat(token.substr(0, star), next + 1, count);
      if (!outcome.ok()) return outcome;
      const std::string_view value = token.substr(star + 1);
      // The repeat is clipped to the targets left: "3*7" with two targets remaining fills both and
      // ends the request.
      const std::size_t last = std::min(targets.size(), next + static_cast<std::size_t>(count));
      if (value.empty()) {
        // "r*" with no value skips r targets without changing them.
        next = last;  // r null values
      } else {
        for (; next < last; ++next) {
          outcome = assign(targets[next], value, next + 1);
          if (!outcome.ok()) return outcome;
          markAssigned(assigned, next);
        }
      }
      if (next == targets.size()) return {};
    }
  }
}

}  // namespace

ReadOutcome readList(TextUnit& unit, std::span<const ListTarget> targets, bool endHandling,
                     bool errorHandling) {
  std::uint64_t assigned = 0;
  ReadOutcome outcome = scanList(unit, targets, assigned);
  // The mask is set before finish, so a thrown ListInputError also carries it.
  outcome.assigned = assigned;
  return finish(unit, std::move(outcome), endHandling, errorHandling);
}

ReadOutcome readLine(TextUnit& unit, std::string& field, bool endHandling, bool errorHandling) {
  const std::optional<std::string_view> line = unit.nextLine();
  // On end of file the field keeps its previous content.
  if (!line) return finish(unit, endOfFile(), endHandling, errorHandling);
  const std::string_view text = line->substr(0, kTextWidth);
  field.assign(text);
  // Short lines are padded with blanks and long lines were cut above, so the field always has
  // kTextWidth characters.
  field.resize(kTextWidth, ' ');
  return {};
}

}  // namespace vprf
