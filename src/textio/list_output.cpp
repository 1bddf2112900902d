/*
 * Builds one list-directed output line from integers and texts, and writes it to a unit as a
 * single record.
 */
#include <charconv>

#include "textio/format.hpp"

namespace vprf {

namespace {

// Positions of an integer in a list-directed line: room for "-2147483648".
constexpr std::size_t kIntegerWidth = 11;

}  // namespace

std::string listLine(std::span<const ListItem> items) {
  std::string line = " ";
  bool afterText = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto* text = std::get_if<std::string_view>(&items[i])) {
      // A text directly after another text is joined without a blank; after an integer it gets
      // one.
      if (i > 0 && !afterText) line += ' ';
      line.append(*text);
      afterText = true;
    } else {
      if (i > 0) line += ' ';
      char digits[16];
      const auto end =
          std::to_chars(digits, digits + sizeof digits, std::get<std::int32_t>(items[i])).ptr;
      const std::size_t count = static_cast<std::size_t>(end - digits);
      // For 42 to_chars gives two characters, so nine blanks pad it to eleven columns.
      line.append(kIntegerWidth - count, ' ');
      line.append(digits, count);
      afterText = false;
    }
  }
  return line;
}

void writeList(TextUnit& unit, std::initializer_list<ListItem> items) {
  unit.writeRecord(listLine(std::span<const ListItem>(items.begin(), items.size())));
}

}  // namespace vprf
