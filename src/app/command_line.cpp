#include "app/command_line.hpp"

#include <ostream>

#include "api/run_driver.hpp"
#include "common/version.hpp"

namespace vprf {

const std::string_view kUsage =
    "usage: vprf [--solver search|root] | --version | --help\n"
    "\n"
    "Without arguments vprf works in the current directory: it reads the\n"
    "configuration VPRF.INI (built-in values when it is absent), the six model\n"
    "data files and the job list VPRF.INP, runs every job of the list and writes\n"
    "each job's output file, the run report VPRF.OUT and progress lines on\n"
    "standard output. Exit status 0 when the run completes (a missing input file\n"
    "is reported and skipped), 2 after malformed input or an output that cannot\n"
    "be written, with the diagnostic on standard error.\n"
    "\n"
    "  --solver search  fit the topside scale height by the stepwise search\n"
    "                   around the modelled start (the default)\n"
    "  --solver root    fit it where the profile's content equals the TEC;\n"
    "                   each job's progress then ends with a line counting\n"
    "                   the fits that did not converge\n"
    "  --version        print the version and exit\n"
    "  --help           print this text and exit\n"
    "\n"
    "The bundled demo: vprf-demo [DIRECTORY]. Pictures: vprf-plot --help.\n"
    "User guide: share/doc/vprf/docs/user-guide.md of the installation.\n";

int runCommandLine(std::span<const std::string_view> arguments, std::ostream& console,
                   std::ostream& errors) {
  if (arguments.empty()) return runProgram(console, errors, Solver::search);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    console << "vprf " << kVersion << '\n';
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--help") {
    console << kUsage;
    return 0;
  }
  if (arguments[0] == "--solver") {
    Solver solver = Solver::search;
    if (arguments.size() == 2 && parseSolver(arguments[1], solver)) {
      return runProgram(console, errors, solver);
    }
    if (arguments.size() == 1) {
      errors << "vprf: --solver needs a name: search or root\n" << kUsage;
    } else if (arguments.size() == 2) {
      errors << "vprf: unknown solver '" << arguments[1] << "' (search or root)\n" << kUsage;
    } else {
      errors << "vprf: unexpected argument '" << arguments[2] << "'\n" << kUsage;
    }
    return 2;
  }
  const std::string_view unknown =
      arguments[0] == "--version" || arguments[0] == "--help" ? arguments[1] : arguments[0];
  errors << "vprf: unexpected argument '" << unknown << "'\n" << kUsage;
  return 2;
}

}  // namespace vprf
