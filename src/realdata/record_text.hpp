#pragma once
// Pieces shared by the readers of real-data text files: the lines of a file,
// the "FILE:LINE: what is wrong" diagnostic, and strict number fields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vprf/errors.hpp>

namespace vprf {

// The whole file; a file that cannot be read throws InputError
// "Cannot open file 'NAME': <system reason>".
std::string readWholeFile(const std::string& name);

// The lines of a text without their line ends (LF or CRLF) and without a
// leading UTF-8 byte-order mark; a final line end adds no empty line.
std::vector<std::string_view> textLines(std::string_view text);

// The diagnostic of a malformed line: "NAME:LINE: what" (LINE counts from 1;
// 0 leaves it out: "NAME: what").
InputError lineError(const std::string& name, std::size_t line, const std::string& what);

// Blank-separated fields; a sign that follows a digit or a decimal point
// starts a new field, since fixed-width records let a negative value touch
// the one before it ("87.5-180.0" is 87.5 and -180.0).
std::vector<std::string_view> numberFields(std::string_view text);

// A whole field as a 32-bit integer (optional sign, digits), or nothing.
std::optional<int> parseInteger(std::string_view field);
// A whole field as a finite real ("1", "-1.5", ".5", "5.", "1.5E3", "1.5D3"),
// or nothing.
std::optional<double> parseReal(std::string_view field);

// The text without leading and trailing blanks and tabs.
std::string_view trimmed(std::string_view text);

}  // namespace vprf
