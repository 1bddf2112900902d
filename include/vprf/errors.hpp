#pragma once
// Errors of the library beyond the standard ones: std::invalid_argument for
// arguments out of their domain (non-finite values, impossible dates,
// mismatched sizes), std::filesystem::filesystem_error for a directory or
// file that does not exist, and InputError for an input the program itself
// refuses.
#include <stdexcept>

namespace vprf {

// A model data file, configuration file or grid file that is missing,
// malformed or out of range, or an output that cannot be written. what() is
// the diagnostic the batch program prints for it (a file, line and what is
// wrong), or its status lines for a missing model file.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vprf
