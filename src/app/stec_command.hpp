#pragma once
// The command line of vprf-stec: its options into StecOptions, and its help.
#include <string>
#include <string_view>
#include <vector>

#include "app/arguments.hpp"
#include "field/field_commands.hpp"

namespace vprf {

// The text of --help.
extern const std::string_view kStecUsage;

// Reads the arguments (without the program name); a malformed command line
// throws InputError "vprf-stec: what is wrong (vprf-stec --help lists the
// options)".
CommandLine<StecOptions> parseStecCommand(const std::vector<std::string>& arguments);

}  // namespace vprf
