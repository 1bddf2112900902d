/*
 * Turns vprf's argument list into one of three outcomes: print the version, print the usage, or
 * start a run with RunOptions. parseRunCommand reads the arguments through an Arguments reader and
 * throws InputError on anything it does not take. runCommandLine catches that error, writes the
 * diagnostic and then kUsage to the error stream, and returns 2. Otherwise --version and --help
 * write to the console and return 0. A run hands the options and both streams to runProgram, and
 * its status becomes the exit status.
 */
#include "app/command_line.hpp"

#include <ostream>

#include <vprf/errors.hpp>

#include "app/arguments.hpp"
#include "common/version.hpp"
#include "program/run_driver.hpp"

namespace vprf {

// Printed whole on the console by --help, and after each parsing diagnostic on the error stream,
// so it has to stand complete on its own.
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

namespace {

// The arguments of a run, --version or --help. Unlike the other commands,
// vprf takes --version and --help only alone and each option once, and
// names every argument it does not take "unexpected" (the usage follows
// each diagnostic).
CommandLine<RunOptions> parseRunCommand(const std::vector<std::string>& arguments) {
  CommandLine<RunOptions> line;
  Arguments reader("vprf", arguments, false);
  // --version and --help count only as the sole argument. They are tested before the loop, whose
  // branches would reject them as unexpected.
  if (reader.size() == 1 && reader[0] == "--version") {
    line.version = true;
    return line;
  }
  if (reader.size() == 1 && reader[0] == "--help") {
    line.help = true;
    return line;
  }
  // With more arguments after --version or --help, the diagnostic names the second argument; for
  // example, 'vprf --help --solver' reports '--solver' as unexpected.
  if (reader.size() > 1 && (reader[0] == "--version" || reader[0] == "--help")) {
    throw reader.fault("unexpected argument '" + reader[1] + "'");
  }
  RunOptions& options = line.options;
  // Once set, a second --solver fails the first test below and falls through to the
  // unexpected-argument fault.
  bool solverGiven = false;
  while (!reader.done()) {
    const std::string& argument = reader.next();
    if (argument == "--solver" && !solverGiven) {
      solverGiven = true;
      // A trailing --solver with nothing after it gets its own diagnostic instead of a read past
      // the end.
      if (reader.done()) throw reader.fault("--solver needs a name: search or root");
      const std::string& name = reader.next();
      // parseSolver fills options.solver from the name and reports false for a name it does not
      // know, which is quoted in the fault.
      if (!parseSolver(name, options.solver)) throw reader.fault("unknown solver '" + name + "' (search or root)");
    } else if (argument == "--diagnostics" && !options.diagnostics) {
      options.diagnostics = true;
    } else if (argument == "--warn-dates" && !options.warnDates) {
      options.warnDates = true;
    } else {
      throw reader.fault("unexpected argument '" + argument + "'");
    }
  }
  return line;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& console, std::ostream& errors) {
  CommandLine<RunOptions> line;
  try {
    // Only InputError is caught here; any other exception from parsing passes on to the caller.
    line = parseRunCommand(arguments);
  } catch (const InputError& fault) {
    errors << fault.what() << '\n' << kUsage;
    return 2;
  }
  if (line.version) {
    console << "vprf " << kVersion << '\n';
    return 0;
  }
  if (line.help) {
    console << kUsage;
    return 0;
  }
  // The run's own exit status is returned unchanged.
  return runProgram(console, errors, line.options);
}

}  // namespace vprf
