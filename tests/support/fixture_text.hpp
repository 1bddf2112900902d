#pragma once
// Edits of fixture texts shared by the readers' tests.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/scratch_dir.hpp"

namespace vprf::testing {

// The text with the first occurrence of `from` replaced by `to`; a fixture
// without `from` is a fault of the test, not of the reader.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
  return text.replace(at, from.size(), to);
}

// The text compressed by a system tool: "gzip" or "compress" (ncompress),
// as the data centres' archives hold their files.
inline std::string compressedBy(const std::string& tool, const std::string& text) {
  const ScratchDir dir;
  const std::string plain = dir.write("plain", text);
  const std::string packed = dir.name("packed");
  const std::string command = tool + " -c '" + plain + "' > '" + packed + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error(command + " failed");
  return dir.read("packed");
}

}  // namespace vprf::testing
