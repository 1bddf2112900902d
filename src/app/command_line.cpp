#include "app/command_line.hpp"

#include <ostream>

#include "program/run_driver.hpp"
#include "common/version.hpp"

namespace vprf {

const std::string_view kUsage =
    "usage: vprf [--solver search|root] [--diagnostics] [--warn-dates] | --version | --help\n"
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
    "                   the fits that did not converge, and --diagnostics and\n"
    "                   --warn-dates are on\n"
    "  --diagnostics    beside each grid stack grd/G....dat write grd/G....fit.dat:\n"
    "                   the misfit (TEC units), converged (1/0) and the fit's\n"
    "                   flags of every node\n"
    "  --warn-dates     count each job's fits on dates the daily index file\n"
    "                   does not give (their indices taken as 0)\n"
    "  --version        print the version and exit\n"
    "  --help           print this text and exit\n"
    "\n"
    "The bundled demo: vprf-demo [DIRECTORY]. Pictures: vprf-plot --help.\n"
    "User guide: share/doc/vprf/docs/user-guide.md of the installation.\n";

int runCommandLine(std::span<const std::string_view> arguments, std::ostream& console,
                   std::ostream& errors) {
  if (arguments.size() == 1 && arguments[0] == "--version") {
    console << "vprf " << kVersion << '\n';
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--help") {
    console << kUsage;
    return 0;
  }
  if (!arguments.empty() && (arguments[0] == "--version" || arguments[0] == "--help")) {
    errors << "vprf: unexpected argument '" << arguments[1] << "'\n" << kUsage;
    return 2;
  }
  RunOptions options;
  bool solverGiven = false;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    if (argument == "--solver" && !solverGiven) {
      solverGiven = true;
      if (k + 1 == arguments.size()) {
        errors << "vprf: --solver needs a name: search or root\n" << kUsage;
        return 2;
      }
      if (!parseSolver(arguments[++k], options.solver)) {
        errors << "vprf: unknown solver '" << arguments[k] << "' (search or root)\n" << kUsage;
        return 2;
      }
    } else if (argument == "--diagnostics" && !options.diagnostics) {
      options.diagnostics = true;
    } else if (argument == "--warn-dates" && !options.warnDates) {
      options.warnDates = true;
    } else {
      errors << "vprf: unexpected argument '" << argument << "'\n" << kUsage;
      return 2;
    }
  }
  return runProgram(console, errors, options);
}

}  // namespace vprf
