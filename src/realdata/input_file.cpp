#include "realdata/input_file.hpp"

#include <archive.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "realdata/record_text.hpp"

namespace vprf {

namespace {

// Larger contents are no input file of vprf (IONEX, GIRO, SP3): a limit
// keeps a compressed file built to expand without end from filling the
// memory.
constexpr std::size_t kMaxContent = std::size_t{1} << 30;

// gzip (RFC 1952) and compress (LZW) files start with these two bytes.
bool isCompressed(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == '\x1f' && (bytes[1] == '\x8b' || bytes[1] == '\x9d');
}

// libarchive does not check a gzip member's trailer: the CRC-32 and the
// length (modulo 2^32) of its content, little-endian in the last 8 bytes.
// The last member's content ends the whole content; true when they match.
bool gzipTrailerMatches(std::string_view bytes, std::string_view content) {
  if (bytes.size() < 18) return false;  // a 10-byte header and the trailer at least
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  };
  const std::uint32_t crc = word(bytes.size() - 8), length = word(bytes.size() - 4);
  if (length > content.size()) return false;
  const std::string_view member = content.substr(content.size() - length);
  return crc32(0, reinterpret_cast<const Bytef*>(member.data()), static_cast<uInt>(member.size())) == crc;
}

InputError damaged(const std::string& name, archive* reader) {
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
      throw lineError(name, 0, "decompresses to more than 1 GiB, more than any IONEX, GIRO or SP3 file holds");
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  // libarchive unpacks a compressed file inside a compressed one as well
  // (two filters besides "none"); the data centres never pack twice.
  if (archive_filter_count(reader.get()) > 2) {
    throw lineError(name, 0, "a compressed file inside a compressed file: unpack it once first");
  }
  if (bytes[1] == '\x8b' && !gzipTrailerMatches(bytes, content)) {
    throw lineError(name, 0, "damaged compressed file: the content does not match its gzip check sum");
  }
  return content;
}

std::string readInputFile(const std::string& name) { return uncompressedContent(readWholeFile(name), name); }

}  // namespace vprf
