#pragma once
// The command line of the vprf program (read by app/arguments): no
// arguments runs the jobs of the current working directory with the search,
// --solver NAME with the named solver; --version and --help print and exit.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vprf {

// The usage text printed by --help, and on the error stream after an
// argument the program does not know.
extern const std::string_view kUsage;

// Runs the program (no arguments), prints the version or the usage, or
// rejects the arguments; returns the exit status: that of the run, 0 after
// --version or --help, 2 after anything else (a working directory or a
// configuration file given by mistake never starts a run).
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& console, std::ostream& errors);

}  // namespace vprf
