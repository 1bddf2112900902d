// The library's run of a working directory (include/vprf/run.hpp): the run
// driver in this process, its console and error text handed to the caller.
#include <vprf/run.hpp>

#include <ostream>
#include <streambuf>
#include <system_error>

#include "program/run_driver.hpp"

namespace vprf {

namespace {

// Hands everything written to it to a TextSink, a buffer at a time.
class SinkBuffer : public std::streambuf {
 public:
  explicit SinkBuffer(const TextSink& sink) : sink_(sink) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~SinkBuffer() override { sync(); }

 protected:
  int overflow(int c) override {
    sync();
    if (c != traits_type::eof()) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    if (pptr() > pbase()) {
      if (sink_) sink_(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
      setp(buffer_, buffer_ + sizeof buffer_);
    }
    return 0;
  }

 private:
  const TextSink& sink_;
  char buffer_[4096];
};

}  // namespace

int runDirectory(const std::filesystem::path& directory, const TextSink& console,
                 const TextSink& errors) {
  if (!std::filesystem::is_directory(directory)) {
    throw std::filesystem::filesystem_error(
        "working directory does not exist", directory,
        std::make_error_code(std::errc::no_such_file_or_directory));
  }
  SinkBuffer consoleBuffer(console);
  SinkBuffer errorBuffer(errors);
  std::ostream consoleStream(&consoleBuffer);
  std::ostream errorStream(&errorBuffer);
  const int status = runProgram(consoleStream, errorStream, RunOptions{}, directory);
  consoleStream.flush();
  errorStream.flush();
  return status;
}

}  // namespace vprf
