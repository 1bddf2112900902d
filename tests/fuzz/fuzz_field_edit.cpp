// Fuzz target: the field editors behind Iw.m, Fw.d and Ew.d. The input gives
// a double (any bit pattern), the width, the digit counts and the scale
// factor. Every call must append exactly w characters; without a scale
// factor the Fw.d and Ew.d fields are checked digit for digit against the C
// library's exact decimal conversion (%#.*f and %.*e round the exact binary
// value to nearest, halves to even, like the editors).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "textio/field_edit.hpp"

namespace {

// Fields of up to a few hundred characters cover every branch (the exact
// expansion of a double has at most 767 digits, reached with d near 800).
constexpr int kMaxWidth = 900;

std::string printed(const char* conversion, int precision, double value) {
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, conversion, precision, value);
  return buffer;
}

bool allStars(std::string_view field) { return field.find_first_not_of('*') == std::string_view::npos; }

// The field right-aligned in w positions: leading blanks, then `text`.
bool rightAligned(std::string_view field, std::string_view text) {
  return field.size() >= text.size() && field.substr(field.size() - text.size()) == text &&
         field.substr(0, field.size() - text.size()).find_first_not_of(' ') == std::string_view::npos;
}

// Fw.d with no scale factor: "%#.*f" with the "0" before the point dropped
// when the field has no room for it (or kept, when it fits).
void checkFixed(std::string_view field, double value, int w, int d) {
  if (!std::isfinite(value)) return;
  std::string full = printed("%#.*f", d, value);
  std::string shortForm = full;
  const std::size_t zero = shortForm.find("0.");
  const bool leadingZero = zero == 0 || (zero == 1 && shortForm[0] == '-');
  if (leadingZero && d > 0) shortForm.erase(zero, 1);
  if (static_cast<int>(shortForm.size()) > w) {
    if (!allStars(field)) __builtin_trap();
    return;
  }
  const std::string& expected = static_cast<int>(full.size()) <= w ? full : shortForm;
  if (!rightAligned(field, expected)) __builtin_trap();
}

// Ew.d with no scale factor: 0.d1d2..dd E+xx from "%.*e" with d - 1 digits
// after the point; the exponent moves up by one.
void checkExponent(std::string_view field, double value, int w, int d) {
  if (!std::isfinite(value) || d < 1 || d + 5 > w) return;
  const std::string e = printed("%.*e", d - 1, value);
  const std::size_t at = e.find('e');
  std::string digits;
  for (std::size_t i = 0; i < at; ++i) {
    if (e[i] >= '0' && e[i] <= '9') digits += e[i];
  }
  int exponent = std::atoi(e.c_str() + at + 1);
  if (value != 0.0) exponent += 1;
  const int magnitude = std::abs(exponent);
  if (magnitude > 999) {
    if (!allStars(field)) __builtin_trap();
    return;
  }
  char tail[8];
  if (magnitude > 99) {
    std::snprintf(tail, sizeof tail, "%c%03d", exponent < 0 ? '-' : '+', magnitude);
  } else {
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', magnitude);
  }
  const std::string sign = std::signbit(value) ? "-" : "";
  const std::string shortForm = sign + "." + digits + tail;
  const std::string full = sign + "0." + digits + tail;
  if (static_cast<int>(shortForm.size()) > w) {
    if (!allStars(field)) __builtin_trap();
    return;
  }
  if (!rightAligned(field, static_cast<int>(full.size()) <= w ? full : shortForm)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vprf::fuzz::Bytes bytes(data, size);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes.take();
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  const int w = 1 + (bytes.take() << 8 | bytes.take()) % kMaxWidth;
  const int d = (bytes.take() << 8 | bytes.take()) % (kMaxWidth + 2);
  const int k = static_cast<int>(static_cast<std::int8_t>(bytes.take()));
  const int m = static_cast<int>(bytes.take()) - 1;
  const auto integer = static_cast<std::int32_t>(bits >> 32);

  std::string record = "|";
  vprf::editInteger(record, integer, w, m < 0 ? -1 : m);
  if (record.size() != 1 + static_cast<std::size_t>(w)) __builtin_trap();

  record = "|";
  vprf::editFixed(record, value, w, d, k);
  if (record.size() != 1 + static_cast<std::size_t>(w)) __builtin_trap();
  if (k == 0 && d < w) checkFixed(std::string_view(record).substr(1), value, w, d);

  record = "|";
  vprf::editExponent(record, value, w, d, k);
  if (record.size() != 1 + static_cast<std::size_t>(w)) __builtin_trap();
  if (k == 0) checkExponent(std::string_view(record).substr(1), value, w, d);
  return 0;
}
