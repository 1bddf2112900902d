#pragma once
// The command line of vprf-prep.
#include <string>
#include <vector>

#include "realdata/prep_directory.hpp"

namespace vprf {

struct PrepCommand {
  bool help = false;
  bool version = false;
  PrepOptions options;
};

// Reads the arguments (without the program name). `bundledModels` is the
// directory of the bundled synthetic model set, used without --models.
// A malformed command line throws FatalError "vprf-prep: what is wrong".
PrepCommand parsePrepArguments(const std::vector<std::string>& arguments,
                               const std::string& bundledModels);

// The text of --help.
std::string prepHelpText();

}  // namespace vprf
