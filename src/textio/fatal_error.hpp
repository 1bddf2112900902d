#pragma once
// An unrecoverable fault of the run: a malformed or short input read without
// handling, a file that cannot be opened, a malformed output layout.
// main() prints what() on standard error and ends the process with status 2;
// output already written stays on disk because the units are flushed while
// the exception unwinds.
#include <stdexcept>

namespace vprf {

class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vprf
