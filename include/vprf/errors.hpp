#pragma once
// Errors of the library beyond the standard ones: std::invalid_argument for
// arguments out of their domain (non-finite values, impossible dates,
// mismatched sizes), std::filesystem::filesystem_error for a directory or
// file that does not exist, and the vprf::Error family for an input the
// program itself refuses or an output it cannot write. what() is always the
// diagnostic the batch program (or vprf-prep) prints for the same fault:
// "FILE:LINE: what is wrong", "Cannot open file 'NAME': reason", the status
// lines of a missing model file.
#include <stdexcept>

namespace vprf {

// Every fault of the library's own inputs and outputs; catch this to catch
// all of them.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A model data file, configuration file, grid file, IONEX map, GIRO export
// or command line that is missing, malformed or out of range.
class InputError : public Error {
 public:
  using Error::Error;
};

// An output that cannot be written whole: a full disk, a missing or
// read-only folder. Nothing half-written is left in its place.
class OutputError : public Error {
 public:
  using Error::Error;
};

}  // namespace vprf
