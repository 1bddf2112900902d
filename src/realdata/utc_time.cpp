#include "realdata/utc_time.hpp"

#include <cmath>
#include <cstdio>

namespace vprf {

namespace {

bool isLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

std::int32_t monthLength(std::int32_t year, std::int32_t month) {
  static constexpr std::int32_t kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kLength[month - 1];
}

// Days from 2000-01-01 to a date (negative before it), by the era arithmetic
// of the proleptic Gregorian calendar (400-year cycles of 146097 days).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425;  // 730425: days from 0000-03-01 to 2000-01-01
}

void civilFromDays(std::int64_t z, CivilTime& t) {
  z += 730425;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t m = mp + (mp < 10 ? 3 : -9);
  t.year = static_cast<std::int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  t.month = static_cast<std::int32_t>(m);
  t.day = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
}

}  // namespace

bool isValidCivilTime(const CivilTime& t) {
  if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > monthLength(t.year, t.month)) return false;
  if (!(t.second >= 0.0 && t.second < 60.0) || t.minute < 0 || t.minute > 59) return false;
  if (t.hour == 24) return t.minute == 0 && t.second == 0.0;
  return t.hour >= 0 && t.hour <= 23;
}

double secondsSince2000(const CivilTime& t) {
  const std::int64_t days = daysFromCivil(t.year, t.month, t.day);
  return static_cast<double>((days * 24 + t.hour) * 3600 + t.minute * 60) + t.second;
}

CivilTime civilTime(double seconds) {
  const double whole = std::floor(seconds);
  const auto s = static_cast<std::int64_t>(whole);
  std::int64_t days = s / 86400;
  std::int64_t rest = s % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  CivilTime t;
  civilFromDays(days, t);
  t.hour = static_cast<std::int32_t>(rest / 3600);
  t.minute = static_cast<std::int32_t>(rest / 60 % 60);
  t.second = static_cast<double>(rest % 60) + (seconds - whole);
  return t;
}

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
  const std::string_view shape = withSeconds ? kShape : kShape.substr(0, 16);
  if (text.size() < shape.size()) return std::nullopt;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (shape[k] == 'd' ? !digit : text[k] != shape[k]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t width) {
    std::int32_t value = 0;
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
  if (!t || !isValidCivilTime(*t) || t->hour == 24) return std::nullopt;
  return secondsSince2000(*t);
}

}  // namespace vprf
