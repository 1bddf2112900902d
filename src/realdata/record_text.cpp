/*
 * Turns the text of real-data files into checked pieces. readWholeFile loads a file's bytes and
 * textLines splits them into lines. numberFields cuts a line into fields, and parseInteger,
 * parseReal and trimmed check single fields. The views that textLines, numberFields and trimmed
 * return point into the text they were given, so that text must outlive them. lineError builds the
 * diagnostic that the readers throw.
 */
#include "realdata/record_text.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace vprf {

std::string readWholeFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    throw InputError("Cannot open file '" + name + "': " + std::strerror(errno));
  }
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // The loop stops both at end of file and on a read error, so ferror tells the two apart. ferror
  // and errno are read before fclose, which may change errno.
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw InputError("Cannot read file '" + name + "': " + std::strerror(error));
  return text;
}

std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A UTF-8 byte-order mark, as some editors save text, is no content.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without a newline the rest is the last line. After a final newline the remaining text is
    // empty and the loop stops, so no empty line is added.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

InputError lineError(const std::string& name, std::size_t line, const std::string& what) {
  if (line == 0) return InputError(name + ": " + what);
  return InputError(name + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string_view> numberFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = std::string_view::npos;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    // A virtual blank past the end closes the last field.
    const char c = k < text.size() ? text[k] : ' ';
    const bool blank = c == ' ' || c == '\t';
    // The split happens only while a field is open. In "87.5-180.0" the '-' at index 4 follows
    // '5', closes "87.5", and then opens "-180.0" below since it is not blank. In "1.5E-3" the
    // sign follows 'E' and stays in the field.
    const bool touchingSign = (c == '-' || c == '+') && start != std::string_view::npos && k > 0 &&
                              ((text[k - 1] >= '0' && text[k - 1] <= '9') || text[k - 1] == '.');
    if (start != std::string_view::npos && (blank || touchingSign)) {
      fields.push_back(text.substr(start, k - start));
      start = std::string_view::npos;
    }
    if (!blank && start == std::string_view::npos) start = k;
  }
  return fields;
}

std::optional<int> parseInteger(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  // from_chars takes a leading '-' but not '+', so one '+' is removed here; "+" alone or "++5"
  // gives nothing.
  if (field.empty() || field.front() == '+') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Trailing characters, or a value beyond the int range, give nothing.
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<double> parseReal(std::string_view field) {
  std::string text(field);
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  // Only digits, one point, an exponent letter with its sign: no "inf",
  // "nan" or hexadecimal forms.
  bool digit = false;
  for (char& c : text) {
    // The exponent letter D is rewritten to E so that from_chars reads "1.5D3" as 1500.
    if (c == 'D' || c == 'd') c = 'E';
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '.' && c != '-' && c != '+' && c != 'E' && c != 'e') return std::nullopt;
  }
  if (!digit) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole field, so "1.5E" or "1-2" give nothing, as does a result
  // that is not finite.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // A text of only blanks and tabs gives an empty view.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace vprf
