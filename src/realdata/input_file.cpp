#include "realdata/input_file.hpp"

#include <archive.h>

#include <memory>
#include <string_view>

#include "realdata/record_text.hpp"

namespace vprf {

namespace {

// Larger contents are no IONEX or GIRO file: a limit keeps a compressed
// file built to expand without end (nested gzip) from filling the memory.
constexpr std::size_t kMaxContent = std::size_t{1} << 30;

// gzip (RFC 1952) and compress (LZW) files start with these two bytes.
bool isCompressed(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == '\x1f' && (bytes[1] == '\x8b' || bytes[1] == '\x9d');
}

FatalError damaged(const std::string& name, archive* reader) {
  const char* reason = archive_error_string(reader);
  return lineError(name, 0, std::string("damaged compressed file: ") +
                                (reason != nullptr ? reason : "unreadable data"));
}

}  // namespace

std::string uncompressedContent(std::string bytes, const std::string& name) {
  if (!isCompressed(bytes)) return bytes;
  const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                      &archive_read_free);
  if (!reader) throw lineError(name, 0, "cannot decompress: out of memory");
  // A compressed single file is one "raw" entry behind its filter.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_compress(reader.get());
  archive_read_support_format_raw(reader.get());
  archive_entry* entry = nullptr;
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK ||
      archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK) {
    throw damaged(name, reader.get());
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
    if (got < 0) throw damaged(name, reader.get());
    if (got == 0) break;
    if (content.size() + static_cast<std::size_t>(got) > kMaxContent) {
      throw lineError(name, 0, "decompresses to more than 1 GiB, which is no IONEX or GIRO file");
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::string readInputFile(const std::string& name) { return uncompressedContent(readWholeFile(name), name); }

}  // namespace vprf
