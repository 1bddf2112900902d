/*
 * Converts between a count of seconds and ISO-style text. The two formatters render the civilTime
 * fields down to the minute, with or without separators. The parsers first match the fixed
 * digit-and-separator shape with readIsoFields, then check the fields with isValidCivilTime before
 * secondsSince2000 turns them back into seconds.
 */
#include "realdata/utc_time.hpp"

#include <cstdio>

namespace vprf {

std::string isoMinute(double seconds) {
  const CivilTime t = civilTime(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return text;
}

std::string fileStamp(double seconds) {
  const CivilTime t = civilTime(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::optional<CivilTime> readIsoFields(std::string_view text, bool withSeconds) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // Without seconds the shape is cut to its first 16 characters, "dddd-dd-ddTdd:dd". Any
  // characters past the shape are left for the caller to judge.
  const std::string_view shape = withSeconds ? kShape : kShape.substr(0, 16);
  if (text.size() < shape.size()) return std::nullopt;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (shape[k] == 'd' ? !digit : text[k] != shape[k]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t width) {
    std::int32_t value = 0;
    // Accumulates digits left to right, so "2017" gives ((2*10+0)*10+1)*10+7 = 2017. The shape
    // check above has already made sure every character read here is a digit.
    for (std::size_t k = at; k < at + width; ++k) value = value * 10 + (text[k] - '0');
    return value;
  };
  CivilTime t;
  t.year = number(0, 4);
  t.month = number(5, 2);
  t.day = number(8, 2);
  t.hour = number(11, 2);
  t.minute = number(14, 2);
  if (withSeconds) t.second = number(17, 2);
  return t;
}

std::optional<double> parseIsoMinute(std::string_view text) {
  // Exactly YYYY-MM-DDTHH:MM.
  if (text.size() != 16) return std::nullopt;
  const std::optional<CivilTime> t = readIsoFields(text, false);
  // Hour 24 is turned away here, whatever the calendar check allows.
  if (!t || !isValidCivilTime(*t) || t->hour == 24) return std::nullopt;
  return secondsSince2000(*t);
}

std::optional<double> parseIsoTime(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  std::optional<CivilTime> fields = readIsoFields(text, true);
  if (!fields) return std::nullopt;
  CivilTime& t = *fields;
  // Whatever follows the 19 checked characters must be empty or a dot with 1 to 9 digits. For
  // "00:07:30.25" the digits add 0.2 and then 0.05, so the second becomes 30.25.
  std::string_view fraction = text.substr(19);
  if (!fraction.empty()) {
    if (fraction.front() != '.' || fraction.size() < 2 || fraction.size() > 10) return std::nullopt;
    double scale = 0.1;
    for (char c : fraction.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      t.second += (c - '0') * scale;
      scale *= 0.1;
    }
  }
  if (!isValidCivilTime(t) || t.hour == 24) return std::nullopt;
  return secondsSince2000(t);
}

}  // namespace vprf
