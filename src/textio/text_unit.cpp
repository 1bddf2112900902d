#include "textio/text_unit.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>

#include "textio/fatal_error.hpp"

namespace vprf {

namespace {

// Unit numbers a table can hold: the run uses 6 and 10 to 17.
constexpr int kUnitCount = 100;
// Output buffer of a file unit; records are small, files are written sequentially.
constexpr std::size_t kWriteBuffer = 1 << 16;

std::string quotedReason(std::string_view name, int error) {
  std::string text = "Cannot open file '";
  text.append(name);
  text += "': ";
  text += std::strerror(error);
  return text;
}

// The system's reason of a failed call; EIO when the call left none.
int reasonOf(int error) { return error != 0 ? error : EIO; }

}  // namespace

std::filesystem::path resolvedPath(std::string_view name, const std::filesystem::path& base) {
  const std::filesystem::path path(trimRight(name));
  if (base.empty() || path.is_absolute()) return path;
  return base / path;
}

bool fileExists(std::string_view name, const std::filesystem::path& base) {
  if (trimRight(name).empty()) return false;
  std::error_code error;
  return std::filesystem::exists(resolvedPath(name, base), error);
}

std::string_view trimRight(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The connected file. Its content is read whole at the first line request
// (station files are a few megabytes at most) and handed out line by line.
// Writing goes through a C stream whose buffer keeps the writing fast; the
// result of every call on it is checked, so that a record that never reaches
// the disk is noticed at the latest when the file is closed.
struct TextUnit::State {
  std::FILE* file = nullptr;  // null once released by a failed close
  OnOutputFault onFault = OnOutputFault::removeFile;
  bool written = false;  // the old content has been replaced by this connection
  long flushedSize = 0;  // bytes of the file at its last flush
  bool loaded = false;
  std::string content;
  std::size_t position = 0;
};

TextUnit::TextUnit(int number, std::ostream* console, std::filesystem::path base)
    : number_(number), base_(std::move(base)), console_(console) {}

// The destructor cannot report a fault: the run closes its units itself
// (UnitTable::closeAll) and checks the result there.
TextUnit::~TextUnit() {
  if (state_ != nullptr && state_->file != nullptr) std::fclose(state_->file);
  if (console_ != nullptr) console_->flush();
}

bool TextUnit::connected() const { return console_ != nullptr || state_ != nullptr; }

void TextUnit::open(std::string_view name, OnOutputFault onFault) {
  close();
  const std::string shown(trimRight(name));
  const std::string path = resolvedPath(shown, base_).string();
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(path), error)) {
    throw FatalError(quotedReason(shown, EISDIR));
  }
  // Read and write where allowed, else read only; a missing file is created
  // empty, so that the name exists from here on whether or not it is written.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr && errno == ENOENT) {
    errno = 0;
    file = std::fopen(path.c_str(), "w+b");
  } else if (file == nullptr && errno != EISDIR) {
    errno = 0;
    file = std::fopen(path.c_str(), "rb");
  }
  if (file == nullptr) throw FatalError(quotedReason(shown, errno != 0 ? errno : EIO));
  state_ = std::make_unique<State>();
  state_->file = file;
  state_->onFault = onFault;
  name_ = shown;
  path_ = path;
}

void TextUnit::close() {
  if (state_ == nullptr) return;
  State& s = *state_;
  errno = 0;
  const bool failed = std::fclose(s.file) != 0;
  s.file = nullptr;
  if (failed && s.written) fail(errno);
  state_.reset();
  name_.clear();
  path_.clear();
}

void TextUnit::discard() {
  if (state_ == nullptr) return;
  State& s = *state_;
  if (s.file != nullptr) std::fclose(s.file);
  if (s.written) {
    namespace fs = std::filesystem;
    const fs::path path(path_);
    std::error_code ignored;
    if (fs::is_regular_file(path, ignored)) {
      // Through a symbolic link the file linked to is cut, and the link removed.
      const bool keep = s.onFault == OnOutputFault::keepFlushed;
      fs::resize_file(path, keep ? static_cast<std::uintmax_t>(s.flushedSize) : 0, ignored);
      if (!keep) fs::remove(path, ignored);
    }
  }
  state_.reset();
  name_.clear();
  path_.clear();
}

void TextUnit::fail(int error) {
  std::string text = "Output error on unit " + std::to_string(number_) + ", file '" + name_ + "': ";
  text += std::strerror(reasonOf(error));
  discard();
  throw OutputFault(text, false);
}

void TextUnit::failConsole(int error) const {
  if (error == EPIPE) throw OutputFault("", true);
  throw OutputFault("Output error on unit " + std::to_string(number_) +
                        " (standard output): " + std::strerror(reasonOf(error)),
                    false);
}

void TextUnit::rewind() {
  if (state_ == nullptr) return;
  // After writing, the next record replaces the content again, and reading
  // starts from what is now on disk.
  if (state_->written) {
    flush();
    state_->written = false;
    state_->loaded = false;
    state_->content.clear();
  }
  state_->position = 0;
}

std::optional<std::string_view> TextUnit::nextLine() {
  if (state_ == nullptr) return std::nullopt;
  State& s = *state_;
  if (!s.loaded) {
    if (s.written) {
      flush();
    } else {
      std::fflush(s.file);
    }
    std::FILE* in = s.written ? std::fopen(path_.c_str(), "rb") : s.file;
    s.content.clear();
    if (in != nullptr) {
      std::rewind(in);
      char buffer[1 << 16];
      std::size_t count;
      while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        s.content.append(buffer, count);
      if (in != s.file) std::fclose(in);
    }
    s.loaded = true;
    s.position = 0;
  }
  if (s.position >= s.content.size()) return std::nullopt;
  const std::string_view rest = std::string_view(s.content).substr(s.position);
  const std::size_t feed = rest.find('\n');
  std::string_view line = rest.substr(0, feed);
  if (feed == std::string_view::npos) {
    s.position = s.content.size();
  } else {
    s.position += feed + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

std::size_t TextUnit::linesRead() const {
  if (state_ == nullptr || !state_->loaded) return 0;
  const std::string_view read = std::string_view(state_->content).substr(0, state_->position);
  const auto feeds = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  // A last line without a line feed counts once it has been handed out.
  return feeds + (!read.empty() && read.back() != '\n' ? 1 : 0);
}

void TextUnit::writeRecord(std::string_view text) {
  if (state_ == nullptr) {
    if (console_ == nullptr) {
      throw FatalError("Output error on unit " + std::to_string(number_) + ": unit not connected");
    }
    errno = 0;
    console_->write(text.data(), static_cast<std::streamsize>(text.size()));
    console_->put('\n');
    if (!*console_) failConsole(errno);
    return;
  }
  State& s = *state_;
  if (!s.written) {
    // The first record replaces everything the file held.
    errno = 0;
    std::FILE* out = std::freopen(path_.c_str(), "wb", s.file);
    if (out == nullptr) {
      const int reason = errno != 0 ? errno : EIO;
      s.file = nullptr;
      state_.reset();
      const std::string name = name_;
      name_.clear();
      path_.clear();
      throw FatalError(quotedReason(name, reason));
    }
    s.file = out;
    std::setvbuf(out, nullptr, _IOFBF, kWriteBuffer);
    s.written = true;
  }
  if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size() ||
      std::fputc('\n', s.file) == EOF) {
    fail(errno);
  }
}

void TextUnit::flush() {
  if (state_ != nullptr) {
    State& s = *state_;
    if (!s.written) return;
    if (std::fflush(s.file) != 0) fail(errno);
    const long size = std::ftell(s.file);
    if (size >= 0) s.flushedSize = size;
  } else if (console_ != nullptr) {
    errno = 0;
    console_->flush();
    if (!*console_) failConsole(errno);
  }
}

struct UnitTable::Entry {
  std::optional<TextUnit> unit;
};

UnitTable::UnitTable(std::ostream& console, std::filesystem::path base)
    : consoleStream_(console), base_(std::move(base)), entries_(std::make_unique<Entry[]>(kUnitCount)) {}

// Each unit's destructor releases its file and flushes standard output.
UnitTable::~UnitTable() = default;

TextUnit& UnitTable::operator[](int number) {
  if (number < 0 || number >= kUnitCount) {
    throw FatalError("Unit number " + std::to_string(number) + " out of range");
  }
  Entry& entry = entries_[static_cast<std::size_t>(number)];
  if (!entry.unit) {
    entry.unit.emplace(number, number == kConsoleUnit ? &consoleStream_ : nullptr, base_);
  }
  return *entry.unit;
}

void UnitTable::flushAll() {
  for (int number = 0; number < kUnitCount; ++number) {
    Entry& entry = entries_[static_cast<std::size_t>(number)];
    if (entry.unit) entry.unit->flush();
  }
}

void UnitTable::closeAll() {
  for (int number = 0; number < kUnitCount; ++number) {
    Entry& entry = entries_[static_cast<std::size_t>(number)];
    if (entry.unit) entry.unit->close();
  }
  console().flush();
}

void UnitTable::discardAll() {
  for (int number = 0; number < kUnitCount; ++number) {
    Entry& entry = entries_[static_cast<std::size_t>(number)];
    if (entry.unit) entry.unit->discard();
  }
}

}  // namespace vprf
