#pragma once
// The commands over the field, vprf-stec and vprf-cube, from their
// arguments to their exit status; the programs' mains hand in the streams.
#include <ostream>
#include <string>
#include <vector>

#include "field/field_commands.hpp"

namespace vprf {

// The whole of the command `name` ("vprf-stec" or "vprf-cube") with its
// arguments: the help, the version or the run, its output to `out` and its
// diagnostic to `errors`. Returns the exit status: 0, or 2 on bad input or a
// failed write.
int runFieldCommand(const std::string& name, const std::vector<std::string>& arguments,
                    std::ostream& out, std::ostream& errors);

}  // namespace vprf
