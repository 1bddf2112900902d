#pragma once
// The whole life of the program: configuration, job list, model data, jobs, banner.
#include <filesystem>
#include <iosfwd>

#include <vprf/solver.hpp>

namespace vprf {

// Runs in the directory `base`, every relative file name of the run taken in
// it (empty: the process's working directory, which the run never changes),
// fitting the topside with the solver (with Solver::root every job's console
// output ends with the count of fits that did not converge); returns the exit
// status: 0, or 2
// after a fatal input, output or format fault reported on the error stream
// (a failed write included: the files being written are then removed, the
// run report cut back to its last finished job), or 2 without a report when
// the console's reader has gone (a closed pipe).
int runProgram(std::ostream& console, std::ostream& errors, Solver solver,
               const std::filesystem::path& base = {});

}  // namespace vprf
