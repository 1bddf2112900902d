#include "textio/field_edit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vprf {

namespace {

// Digits of the exact binary value of the largest double before the point,
// and the digits of the exact decimal expansion of any double.
constexpr std::size_t kMaxIntegerDigits = 309;
constexpr int kExactDigits = 767;

// Room for converted digits: on the stack for ordinary fields, on the heap
// for the rare field of hundreds of digits.
class DigitBuffer {
 public:
  explicit DigitBuffer(std::size_t size) {
    if (size > sizeof small_) {
      large_.resize(size);
      data_ = large_.data();
    }
    size_ = size;
  }
  char* begin() { return data_; }
  char* end() { return data_ + size_; }

 private:
  char small_[448];
  std::string large_;
  char* data_ = small_;
  std::size_t size_ = 0;
};

void fill(std::string& record, int w, char c) { record.append(static_cast<std::size_t>(w), c); }

// Infinity and NaN in any real field.
void editNonFinite(std::string& record, double value, int w) {
  std::string_view text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (value > 0) {
    text = w > 7 ? "Infinity" : "Inf";
  } else {
    text = w > 8 ? "-Infinity" : "-Inf";
  }
  if (text.size() > static_cast<std::size_t>(w)) {
    fill(record, w, '*');
    return;
  }
  fill(record, w - static_cast<int>(text.size()), ' ');
  record.append(text);
}

// Rounds the digit string digits[0, count) in place to keep digits; returns
// the new digit count (one more when the carry runs through). Halves go to
// the even neighbour; the dropped tail holds the exact remaining digits.
std::size_t roundDigits(char* digits, std::size_t count, std::size_t keep) {
  if (keep >= count) return count;
  const char first = digits[keep];
  bool up = first > '5';
  if (first == '5') {
    bool rest = false;
    for (std::size_t i = keep + 1; i < count && !rest; ++i) rest = digits[i] != '0';
    up = rest || (keep > 0 && (digits[keep - 1] - '0') % 2 == 1);
  }
  if (!up) return keep;
  std::size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i > 0) {
    ++digits[i - 1];
    return keep;
  }
  // All kept digits were nines (or none was kept): a new leading 1.
  for (std::size_t j = keep; j > 0; --j) digits[j] = digits[j - 1];
  digits[0] = '1';
  return keep + 1;
}

}  // namespace

void editInteger(std::string& record, std::int32_t value, int w, int m) {
  if (m == 0 && value == 0) {
    fill(record, w, ' ');
    return;
  }
  const bool negative = value < 0;
  const std::int64_t magnitude = negative ? -static_cast<std::int64_t>(value) : value;
  char digits[24];
  const std::size_t count = static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  const std::size_t zeros = m > static_cast<int>(count) ? static_cast<std::size_t>(m) - count : 0;
  const std::size_t length = (negative ? 1 : 0) + zeros + count;
  if (length > static_cast<std::size_t>(w)) {
    fill(record, w, '*');
    return;
  }
  fill(record, w - static_cast<int>(length), ' ');
  if (negative) record += '-';
  record.append(zeros, '0');
  record.append(digits, count);
}

void editFixed(std::string& record, double value, int w, int d, int k) {
  if (!std::isfinite(value)) {
    editNonFinite(record, value, w);
    return;
  }
  if (d >= w) {  // the point and d digits alone do not fit
    fill(record, w, '*');
    return;
  }
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  // digits holds the scaled value rounded to d decimals, as an integer count
  // of units of 10^-d: rounding |value| to d+k decimals is exactly rounding
  // |value| * 10^k to d decimals.
  const long precision = static_cast<long>(d) + k;
  std::size_t count = 0;
  DigitBuffer buffer(precision >= 0 ? kMaxIntegerDigits + 2 + static_cast<std::size_t>(precision)
                                    : kExactDigits + 8);
  char* digits = buffer.begin();
  if (precision >= 0) {
    char* end = std::to_chars(buffer.begin(), buffer.end(), magnitude, std::chars_format::fixed,
                              static_cast<int>(precision))
                    .ptr;
    for (char* p = buffer.begin(); p != end; ++p) {
      if (*p != '.') digits[count++] = *p;
    }
  } else {
    // Rounding to the left of the point: from the exact expansion d.ddd...e±x.
    char* end = std::to_chars(buffer.begin(), buffer.end(), magnitude,
                              std::chars_format::scientific, kExactDigits - 1)
                    .ptr;
    const char* e = std::find(buffer.begin(), end, 'e');
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    for (char* p = buffer.begin(); p != e; ++p) {
      if (*p != '.') digits[count++] = *p;
    }
    // Kept digits: those of place value 10^-precision or more.
    const long keep = static_cast<long>(exponent) + 1 + precision;
    if (magnitude == 0 || keep < 0) {
      count = 0;
    } else if (keep == 0) {
      // Only a rounding up to one unit is possible: shift in a leading zero.
      for (std::size_t j = count; j > 0; --j) digits[j] = digits[j - 1];
      digits[0] = '0';
      count = roundDigits(digits, count + 1, 1);
    } else {
      count = roundDigits(digits, count, static_cast<std::size_t>(keep));
    }
    if (count == 0) digits[count++] = '0';
  }
  // Point position within the digits; before the first digit when negative.
  const long point = static_cast<long>(count) - d;
  std::size_t skip = 0;  // leading zeros of the integer part
  while (point > 0 && static_cast<long>(skip) < point && digits[skip] == '0') ++skip;
  const std::size_t integerDigits = point > 0 ? static_cast<std::size_t>(point) - skip : 0;
  std::size_t length = (negative ? 1 : 0) + integerDigits + 1 + static_cast<std::size_t>(d);
  bool zero = false;
  if (integerDigits == 0) {
    // "0." is needed when no digit would stand at all; otherwise only with room.
    zero = d == 0 || length < static_cast<std::size_t>(w);
    if (zero) ++length;
  }
  if (length > static_cast<std::size_t>(w)) {
    fill(record, w, '*');
    return;
  }
  fill(record, w - static_cast<int>(length), ' ');
  if (negative) record += '-';
  if (zero) record += '0';
  record.append(digits + skip, integerDigits);
  record += '.';
  if (point < 0) {
    record.append(static_cast<std::size_t>(-point), '0');
    record.append(digits, count);
  } else {
    record.append(digits + point, static_cast<std::size_t>(d));
  }
}

void editExponent(std::string& record, double value, int w, int d, int k) {
  if (!std::isfinite(value)) {
    editNonFinite(record, value, w);
    return;
  }
  // The shortest form, ".ddd" and "E+dd", already needs d + 5 positions.
  if ((k <= 0 ? k <= -d : k >= d + 2) || d + 5 > w) {
    fill(record, w, '*');
    return;
  }
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  const int significant = k <= 0 ? d + k : d + 1;
  DigitBuffer buffer(static_cast<std::size_t>(significant) + 16);
  char* digits = buffer.begin();
  int exponent = 0;
  if (magnitude == 0) {
    std::fill(digits, digits + significant, '0');
  } else {
    char* end = std::to_chars(buffer.begin(), buffer.end(), magnitude,
                              std::chars_format::scientific, significant - 1)
                    .ptr;
    char* e = std::find(buffer.begin(), end, 'e');
    int decimal = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, decimal);
    if (significant > 1) std::copy(buffer.begin() + 2, e, buffer.begin() + 1);  // drop the point
    exponent = decimal + 1 - k;
  }
  // Exponent part: "E+dd", or "+ddd" without the letter.
  char exponentText[4];
  const int exponentMagnitude = exponent < 0 ? -exponent : exponent;
  if (exponentMagnitude > 999) {
    fill(record, w, '*');
    return;
  }
  if (exponentMagnitude > 99) {
    exponentText[0] = exponent < 0 ? '-' : '+';
    exponentText[1] = static_cast<char>('0' + exponentMagnitude / 100);
    exponentText[2] = static_cast<char>('0' + exponentMagnitude / 10 % 10);
    exponentText[3] = static_cast<char>('0' + exponentMagnitude % 10);
  } else {
    exponentText[0] = 'E';
    exponentText[1] = exponent < 0 ? '-' : '+';
    exponentText[2] = static_cast<char>('0' + exponentMagnitude / 10);
    exponentText[3] = static_cast<char>('0' + exponentMagnitude % 10);
  }
  const std::size_t before = k > 0 ? static_cast<std::size_t>(k) : 0;
  const std::size_t after =
      k > 0 ? static_cast<std::size_t>(d - k + 1) : static_cast<std::size_t>(d);
  std::size_t length = (negative ? 1 : 0) + before + 1 + after + 4;
  const bool zero = k <= 0 && length < static_cast<std::size_t>(w);
  if (zero) ++length;
  if (length > static_cast<std::size_t>(w)) {
    fill(record, w, '*');
    return;
  }
  fill(record, w - static_cast<int>(length), ' ');
  if (negative) record += '-';
  if (zero) record += '0';
  record.append(digits, before);
  record += '.';
  if (k < 0) record.append(static_cast<std::size_t>(-k), '0');
  record.append(digits + before, static_cast<std::size_t>(significant) - before);
  record.append(exponentText, sizeof exponentText);
}

}  // namespace vprf
