#pragma once
// The whole life of the program: configuration, job list, model data, jobs, banner.
#include <filesystem>
#include <iosfwd>

#include <vprf/solver.hpp>

namespace vprf {

// How a run fits and what it reports beyond its default files and console.
struct RunOptions {
  Solver solver = Solver::search;
  // Each grid stack gets the fit diagnostics beside it (on with Solver::root).
  bool diagnostics = false;
  // Each job's console output counts the fits on dates the daily index file
  // does not give (on with Solver::root).
  bool warnDates = false;
  bool writesDiagnostics() const { return diagnostics || solver == Solver::root; }
  bool warnsDates() const { return warnDates || solver == Solver::root; }
};

// Runs in the directory `base`, every relative file name of the run taken in
// it (empty: the process's working directory, which the run never changes),
// fitting the topside with the solver (with Solver::root every job's console
// output ends with the count of fits that did not converge, and the banner
// says that Hs was solved for); returns the exit status: 0, or 2
// after a fatal input, output or format fault reported on the error stream
// (a failed write included: the files being written are then removed, the
// run report cut back to its last finished job), or 2 without a report when
// the console's reader has gone (a closed pipe).
int runProgram(std::ostream& console, std::ostream& errors, const RunOptions& options,
               const std::filesystem::path& base = {});

}  // namespace vprf
