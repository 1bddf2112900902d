#pragma once
// The command line of vprf-prep: its options into PrepOptions, and its help.
#include <string>
#include <string_view>
#include <vector>

#include <vprf/prep.hpp>

#include "app/arguments.hpp"

namespace vprf {

// The text of --help.
extern const std::string_view kPrepUsage;

// Reads the arguments (without the program name). `bundledModels` is the
// directory of the bundled synthetic model set, used without --models.
// A malformed command line throws InputError
// "vprf-prep: what is wrong (vprf-prep --help lists the options)".
CommandLine<PrepOptions> parsePrepCommand(const std::vector<std::string>& arguments,
                                          const std::string& bundledModels);

}  // namespace vprf
