#pragma once
// The output format notation (nX, nH, A, Iw, Iw.m, Fw.d, Ew.d, kP, repeat
// counts, nested groups, reversion) and the list-directed line writer.
// Besides these a format may hold Aw, "/" (a record break) and ":" (ends the
// write when no item is left). Widths, digit counts, blank counts and scale
// factors go up to 1000000, repeat counts up to 2147483647; one write
// produces at most 16 MiB ("Formatted output too long").
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textio/text_unit.hpp"

namespace vprf {

using FormatItem = std::variant<std::int32_t, double, std::string_view>;

// A parsed format, reusable for any number of writes.
class Format {
 public:
  // Throws FatalError whose text is three lines: the message, the first 80
  // characters of the format without trailing blanks, and a caret under the
  // fault (under column 80 for a fault further right).
  static Format parse(std::string_view text);

  // Lays out the items; appends one string per record (without line feed).
  // Throws FatalError on an item that does not match its descriptor.
  void layout(std::span<const FormatItem> items, std::vector<std::string>& records) const;

  Format(Format&&) noexcept;
  Format& operator=(Format&&) noexcept;
  ~Format();

  // The parsed steps; defined where the format is parsed and carried out.
  struct Program;

 private:
  explicit Format(std::unique_ptr<Program> program);
  std::unique_ptr<Program> program_;
  friend void writeFormatted(TextUnit& unit, const Format& format,
                             std::span<const FormatItem> items);
};

void writeFormatted(TextUnit& unit, const Format& format, std::span<const FormatItem> items);
inline void writeFormatted(TextUnit& unit, const Format& format,
                           std::initializer_list<FormatItem> items) {
  writeFormatted(unit, format, std::span<const FormatItem>(items.begin(), items.size()));
}
// Parses the format text and writes (for formats used once or rarely).
void writeFormatted(TextUnit& unit, std::string_view format, std::span<const FormatItem> items);
inline void writeFormatted(TextUnit& unit, std::string_view format,
                           std::initializer_list<FormatItem> items) {
  writeFormatted(unit, format, std::span<const FormatItem>(items.begin(), items.size()));
}

// List-directed line: a leading blank, integers right-aligned in 11 columns,
// one blank between items, no separator between two consecutive texts.
using ListItem = std::variant<std::int32_t, std::string_view>;
std::string listLine(std::span<const ListItem> items);
void writeList(TextUnit& unit, std::initializer_list<ListItem> items);

}  // namespace vprf
