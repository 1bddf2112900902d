// The library's run of a working directory (include/vprf/run.hpp): the run
// driver in this process, its console and error text handed to the caller.
#include <vprf/run.hpp>

#include <vprf/errors.hpp>

#include <ostream>
#include <streambuf>
#include <system_error>

#include "common/run_config.hpp"
#include "program/job_files.hpp"
#include "program/run_driver.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

// Hands everything written to it to a TextSink, a buffer at a time.
class SinkBuffer : public std::streambuf {
 public:
  // The put area spans the whole 4096-byte buffer, so overflow is called only once the buffer is
  // full.
  explicit SinkBuffer(const TextSink& sink) : sink_(sink) { setp(buffer_, buffer_ + sizeof buffer_); }
  // Passes on any text still buffered when the buffer is destroyed.
  ~SinkBuffer() override { sync(); }

 protected:
  int overflow(int c) override {
    // The full buffer goes to the sink first, which makes room for c.
    sync();
    if (c != traits_type::eof()) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    if (pptr() > pbase()) {
      // A sink that tests false drops the text, but the buffer is still emptied.
      if (sink_) sink_(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
      setp(buffer_, buffer_ + sizeof buffer_);
    }
    return 0;
  }

 private:
  // Held by reference, so the sink must outlive this buffer.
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
  // The buffers are declared before the streams, so the streams are destroyed first and the
  // buffers' destructors then deliver any remaining text.
  SinkBuffer consoleBuffer(console);
  SinkBuffer errorBuffer(errors);
  std::ostream consoleStream(&consoleBuffer);
  std::ostream errorStream(&errorBuffer);
  const int status = runProgram(consoleStream, errorStream, RunOptions{}, directory);
  // Flushing here sends the last partial buffers to the sinks before the status is returned.
  consoleStream.flush();
  errorStream.flush();
  return status;
}

RunConfigFile readRunConfigFile(const std::filesystem::path& path) {
  RunConfig config;
  TextSlots slots;
  LoadedConfig loaded;
  RunConfigFile file;
  file.exists = std::filesystem::is_regular_file(path);
  // A missing file is not an error: exists stays false and every field keeps the values of the
  // default-built config, slots and loaded state.
  if (file.exists) {
    try {
      // The run reads its configuration on unit 11.
      TextUnit unit(11);
      unit.open(path.string());
      loaded = readRunConfig(unit, config, slots);
      unit.close();
    } catch (const FatalError& fault) {
      throw InputError(fault.what());
    }
  }
  const RunMode digits = modeDigits(loaded.runMode);
  const TextSlots builtIn;
  file.runMode = loaded.runMode;
  file.digits = {digits.hundreds, digits.tens, digits.units};
  file.mapSwitch = config.mapSwitch;
  // All 32 slots are stored twice, as read and as built in, at the same index.
  for (int slot = 1; slot <= 32; ++slot) {
    file.slots[static_cast<std::size_t>(slot - 1)] = slots[slot];
    file.builtInSlots[static_cast<std::size_t>(slot - 1)] = builtIn[slot];
  }
  file.firstSlotLine = loaded.firstSlotLine;
  return file;
}

JobFileNames jobFileNames(std::string_view jobLine, std::int32_t runMode) {
  TextSlots slots;
  // Only the job line is set in otherwise default slots before the file names are derived from
  // them.
  slots.set(vprf::jobLine, jobLine);
  const JobFiles files = deriveJobFiles(slots, modeDigits(runMode));
  return {files.input,    files.inputSlot, files.tecMap, files.tecMapSlot, files.sounding,
          std::string(slots.trimmed(soundingFileName)), files.output};
}

}  // namespace vprf
