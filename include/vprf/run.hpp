#pragma once
// A whole run of the batch program in a working directory, in this process.
#include <filesystem>
#include <functional>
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

}  // namespace vprf
