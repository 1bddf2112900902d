#pragma once
// Shared pieces of the fuzz targets: the fuzz input as a file that a TextUnit
// can read (units only read files), a console that swallows its output, and
// a byte reader for the few control bytes some targets take from the front
// of their input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vprf::fuzz {

// One scratch file per process, in memory-backed /dev/shm when there is one;
// removed when the process exits.
inline const std::string& scratchFile() {
  static const std::string name = [] {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    return (base / ("vprf_fuzz_" + std::to_string(getpid()) + ".txt")).string();
  }();
  // Registered once the name exists, so it runs before the name is destroyed.
  static const bool removedAtExit = std::atexit([] { std::remove(name.c_str()); }) == 0;
  (void)removedAtExit;
  return name;
}

// A second scratch file, for what a target writes (a job's output file);
// removed when the process exits.
inline const std::string& outputFile() {
  static const std::string name = scratchFile() + ".out";
  static const bool removedAtExit = std::atexit([] { std::remove(name.c_str()); }) == 0;
  (void)removedAtExit;
  return name;
}

// Replaces the scratch file's content; returns its name.
inline const std::string& writeScratch(std::string_view content) {
  const std::string& name = scratchFile();
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) __builtin_trap();  // the harness itself is broken
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  return name;
}

// A stream whose characters go nowhere (the console of the run).
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
inline std::ostream& nullConsole() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

// The state a target keeps from one input to the next: made once and never
// destroyed, so nothing runs after the fuzzer's last input.
template <class World>
World& persistentWorld() {
  static World* world = new World;
  return *world;
}

// Takes control bytes from the front of the input; 0 once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t take() {
    if (text_.empty()) return 0;
    const auto c = static_cast<std::uint8_t>(text_.front());
    text_.remove_prefix(1);
    return c;
  }
  std::string_view rest() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace vprf::fuzz
