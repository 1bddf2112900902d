#pragma once
// The command line of vprf-cube: its options into CubeOptions, and its help.
#include <string>
#include <string_view>
#include <vector>

#include "app/arguments.hpp"
#include "field/field_commands.hpp"

namespace vprf {

// The text of --help.
extern const std::string_view kCubeUsage;

// Reads the arguments (without the program name); a malformed command line
// throws InputError "vprf-cube: what is wrong (vprf-cube --help lists the
// options)".
CommandLine<CubeOptions> parseCubeCommand(const std::vector<std::string>& arguments);

}  // namespace vprf
