// Fuzz target: the output format notation. The input is a format text as a
// user writes it in the configuration file; it is parsed and, when it parses,
// laid out over fixed item lists of every kind, including NaN, infinities,
// the extreme doubles and 32-bit integers, and over an item list of the
// input's own: after a NUL byte, items of a kind byte (integer, real or
// text) followed by their bytes (four, eight, or a length and the text). A FatalError (a malformed format,
// an item that does not match its descriptor, output too long) is an expected
// outcome; any other exception, a crash, a sanitizer report or a write of
// more than the 16 MiB limit is a fault.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "textio/fatal_error.hpp"
#include "textio/format.hpp"

namespace {

using vprf::FormatItem;
using Limits = std::numeric_limits<double>;
using IntLimits = std::numeric_limits<std::int32_t>;

const std::string kLongText(300, 'x');

const std::vector<std::vector<FormatItem>>& itemLists() {
  static const std::vector<std::vector<FormatItem>> lists = {
      {},
      {std::int32_t{0}, std::int32_t{1}, std::int32_t{-1}, std::int32_t{42},
       std::int32_t{-12345}, IntLimits::max(), IntLimits::min()},
      {0.0, -0.0, 1.5, -2.5, 0.125, 0.05, 9.5, 123456.789, Limits::quiet_NaN(),
       -Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity(), Limits::max(),
       -Limits::max(), Limits::min(), Limits::denorm_min(), 1e-300, 1e300, 5e-5, 999.9996},
      {std::string_view(), std::string_view("A"), std::string_view("DSAA"),
       std::string_view(kLongText)},
      // A record line: five integers, then reals.
      {std::int32_t{2017}, std::int32_t{3}, std::int32_t{15}, std::int32_t{0}, std::int32_t{0},
       51.6, -1.3, 2.829, 316.7, 1.0, 1.964, 0.0, -100.0, 1e-71, 7500.0, 1e22},
      // Every kind in turn.
      {std::int32_t{7}, 2.5, std::string_view("text"), std::int32_t{-7}, -Limits::infinity(),
       std::string_view("")},
  };
  return lists;
}

constexpr std::size_t kMaxOutput = std::size_t{1} << 24;

// The items encoded after the format text; a cut item ends the list.
std::vector<FormatItem> decodeItems(std::string_view bytes) {
  std::vector<FormatItem> items;
  while (!bytes.empty()) {
    const int kind = static_cast<unsigned char>(bytes.front()) % 3;
    bytes.remove_prefix(1);
    if (kind == 0 && bytes.size() >= 4) {
      std::int32_t value = 0;
      std::memcpy(&value, bytes.data(), 4);
      items.emplace_back(value);
      bytes.remove_prefix(4);
    } else if (kind == 1 && bytes.size() >= 8) {
      double value = 0.0;
      std::memcpy(&value, bytes.data(), 8);
      items.emplace_back(value);
      bytes.remove_prefix(8);
    } else if (kind == 2 && !bytes.empty()) {
      const std::size_t length =
          std::min<std::size_t>(static_cast<unsigned char>(bytes.front()), bytes.size() - 1);
      items.emplace_back(bytes.substr(1, length));
      bytes.remove_prefix(1 + length);
    } else {
      break;
    }
  }
  return items;
}

bool layoutStaysWithinLimit(const vprf::Format& format, const std::vector<FormatItem>& items) {
  std::vector<std::string> records;
  try {
    format.layout(items, records);
  } catch (const vprf::FatalError&) {
    return true;
  }
  std::size_t total = 0;
  for (const std::string& record : records) total += record.size();
  return total <= kMaxOutput;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  std::optional<vprf::Format> format;
  try {
    format.emplace(vprf::Format::parse(text));
  } catch (const vprf::FatalError&) {
    return 0;
  }
  for (const auto& items : itemLists()) {
    if (!layoutStaysWithinLimit(*format, items)) __builtin_trap();
  }
  if (nul != std::string_view::npos &&
      !layoutStaysWithinLimit(*format, decodeItems(input.substr(nul + 1))))
    __builtin_trap();
  return 0;
}
