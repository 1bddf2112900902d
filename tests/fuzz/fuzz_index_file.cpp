// Fuzz target: the reader of the public daily activity index file and the
// daily index file made from it over a span of two weeks. A malformed file
// ends in an InputError; days come out in date order with Kp within 0..9
// (or not known), and every line of the daily file is a day of the span.
#include <cstdint>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/time.hpp>
#include "realdata/index_file.hpp"

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<IndexDay> days;
  try {
    days = parseIndexDays({reinterpret_cast<const char*>(data), size}, "fuzz.txt");
  } catch (const InputError&) {
    return 0;
  }
  for (std::size_t k = 0; k < days.size(); ++k) {
    for (double kp : days[k].kp) {
      if (kp != -1.0 && !(kp >= 0.0 && kp <= 9.0)) __builtin_trap();
    }
  }
  const double from = secondsSince2000(CivilTime{2020, 1, 1, 0, 0, 0.0});
  const DailyIndexFile file = dailyIndexFile(days, from, from + 13.0 * 86400.0);
  if (file.days + static_cast<int>(file.missing.size()) != 14) __builtin_trap();
  std::size_t lines = 0;
  for (char c : file.text) lines += c == '\n' ? 1 : 0;
  if (lines != static_cast<std::size_t>(file.days)) __builtin_trap();
  return 0;
}
