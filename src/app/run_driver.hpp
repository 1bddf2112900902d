#pragma once
// The whole life of the program: configuration, job list, model data, jobs, banner.
#include <iosfwd>

namespace vprf {

// Runs in the current working directory; returns the exit status (0, or 2
// after a fatal input, output or format fault reported on the error stream).
int runProgram(std::ostream& console, std::ostream& errors);

}  // namespace vprf
