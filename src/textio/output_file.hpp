#pragma once
// Output files written whole, by one rule for every writer of the system:
//
// - a regular file, or a name that does not exist yet, is written to a
//   temporary file in the same folder and renamed into place when complete,
//   so the name holds the old content or the new, never a part;
// - a symbolic link is followed (through every link of a chain) and its
//   target is replaced the same way; the link stays a link;
// - any other existing file (a device such as /dev/null, a FIFO) is written
//   in place as a stream, and a failed write (ENOSPC on /dev/full) is an
//   error like any other.
//
// Every write, flush, close and rename is checked: a failure is an
// OutputError "Output error on file 'NAME': <system reason>" and leaves the
// name as it was. The temporary file is ".NAME.tmpXXXXXX" (NAME shortened
// where the folder's limit on names requires), created with the mode (and,
// as far as the process may, the owner and group) of the file it replaces,
// or 0666 less the umask for a new one. A hard link to the old file keeps
// the old content.
#include <string>
#include <string_view>

#include <vprf/errors.hpp>

namespace vprf {

// Writes `text` to `name` by the rule above. `failure` begins the message of
// an OutputError ("Output error on file" unless a caller names its format).
void writeWholeFile(const std::string& name, std::string_view text,
                    std::string_view failure = "Output error on file");

// An output file for writers that need a file name of their own (a NetCDF
// library): they write the whole file to temporary(), then commit() puts it
// in place. Destroyed uncommitted, the temporary file is removed.
class OutputFile {
 public:
  // Follows links and creates the temporary file: beside the target, or in
  // the folder of temporary files when the target is a device or a FIFO.
  OutputFile(const std::string& name, std::string_view failure = "Output error on file");
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& temporary() const { return temporary_; }
  // Renames the temporary file onto the target, or copies it into the
  // device or FIFO and removes it.
  void commit();
  // The OutputError of this output for a reason (or an errno value).
  OutputError fault(std::string_view reason) const;
  OutputError fault(int error) const;

 private:
  std::string name_, target_, temporary_, failure_;
  bool inPlace_ = false, committed_ = false;
  int slot_ = -1;  // of the files removed on a signal
};

// For the mains of commands: SIGINT and SIGTERM remove the temporary files
// being written and end the process at once with status 128 + the signal's
// number (130, 143), as a shell reports a process that a signal ended.
void removeTemporaryFilesOnSignals();

}  // namespace vprf
