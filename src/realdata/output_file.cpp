/*
 * Writes a whole string to a named file in binary mode and throws an OutputError naming the system
 * reason from whichever step failed: opening, writing, flushing or closing.
 */
#include "realdata/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vprf/errors.hpp>

namespace vprf {

void writeWholeFile(const std::string& name, const std::string& text) {
  const auto fail = [&](int error) {
    return OutputError("Output error on file '" + name + "': " + std::strerror(error));
  };
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) throw fail(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fflush(file) == 0;
  // errno is saved before fclose, which can overwrite it, so a failed write reports its own
  // reason.
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) throw fail(writeError);
  if (!closed) throw fail(errno);
}

}  // namespace vprf
