#pragma once
// An unrecoverable fault of the run: a malformed or short input read without
// handling, a file that cannot be opened, a malformed output layout, a write
// that failed. main() prints what() on standard error and ends the process
// with status 2.
#include <stdexcept>
#include <string>

namespace vprf {

class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write, flush or close of an output file or of standard output failed: a
// full disk, a lost device, a closed pipe. Whatever was being written is
// incomplete, so the run discards it (TextUnit::discard) before it stops.
// `quiet` marks standard output whose reader has gone away (a closed pipe, as
// in `vprf | head`): the run then ends without a diagnostic, as command-line
// tools do, but still with status 2.
class OutputFault : public FatalError {
 public:
  OutputFault(const std::string& message, bool quiet) : FatalError(message), quiet_(quiet) {}
  bool quiet() const { return quiet_; }

 private:
  bool quiet_;
};

}  // namespace vprf
