#pragma once
// A whole run of the batch program in a working directory, in this process;
// and how a run reads its configuration file and names a job's files, for
// tools that lay out runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vprf {

// Receives the text the run prints, piece by piece.
using TextSink = std::function<void(std::string_view)>;

// Runs the batch program in the directory (its VPRF.INI, model data, job
// list and job files) and returns its exit status: 0, or 2 after a fatal
// input, output or layout fault, whose diagnostic goes to `errors`. Progress
// and status lines go to `console`. Every file name of the run is taken
// relative to the directory; the process's working directory is left alone,
// so runs in other directories may proceed side by side on other threads.
// Throws filesystem_error when the directory does not exist.
int runDirectory(const std::filesystem::path& directory, const TextSink& console,
                 const TextSink& errors);

// A working directory's configuration file (VPRF.INI) as the run reads it.
struct RunConfigFile {
  bool exists = false;                   // false: the built-in values, as the run keeps them
  std::int32_t runMode = 0;              // the effective run mode (0 when absent)
  std::array<std::int32_t, 3> digits{};  // its hundreds, tens and units digits
  double mapSwitch = 0.0;                // < 0: station tables, else grid files
  // Text slots 1 to 32 (index 0 to 31), blank-padded to 128 characters, as
  // read and as built in.
  std::array<std::string, 32> slots, builtInSlots;
  std::size_t firstSlotLine = 0;         // line holding slot 1 (from 1); 0 when absent
};

// Reads the file as the run does; a malformed one throws InputError with the
// run's diagnostic.
RunConfigFile readRunConfigFile(const std::filesystem::path& path);

// The files of a job line under a run mode, as the run names them: the
// input, TEC map and sounding file both as opened (cut to the job line's
// length) and as tested for existence (without trailing blanks), and the
// output as opened.
struct JobFileNames {
  std::string input, inputSlot, tecMap, tecMapSlot, sounding, soundingSlot, output;
};
JobFileNames jobFileNames(std::string_view jobLine, std::int32_t runMode);

}  // namespace vprf
