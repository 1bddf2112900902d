#pragma once
// The staging of a prepared working directory: a temporary directory beside
// the output directory, written in full and then put in its place in one
// step, or removed.
#include <filesystem>
#include <string>

#include <vprf/errors.hpp>

namespace vprf {

// The temporary directory beside outDir, ".NAME.vprf-prep-XXXXXX", locked
// (flock on the directory) for as long as the object lives; removed unless
// published. Such directories that nobody holds locked (runs that were
// killed) are removed first: a lock, unlike a process id, is not mistaken
// across PID namespaces or after the id is reused.
class PrepStaging {
 public:
  // outDir as given; existed: whether it existed when the run began; force:
  // a working directory (one holding VPRF.INI) may be replaced. Throws
  // OutputError when the directory cannot be made or locked.
  PrepStaging(const std::string& outDir, bool existed, bool force);
  ~PrepStaging();
  PrepStaging(const PrepStaging&) = delete;
  PrepStaging& operator=(const PrepStaging&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // Puts the finished directory in place of outDir in one step. A new
  // outDir is renamed into place only while the name is still free; one
  // that appeared meanwhile is left as it is. An existing outDir is
  // exchanged with the new one and then checked where nobody else names
  // it: still empty, or (with --force) still a working directory, else it
  // is exchanged back. The old content goes with the temporary directory.
  void publish();

 private:
  InputError changed(const char* how) const;
  // What may be replaced: an empty directory, or with --force a working
  // directory (one holding VPRF.INI).
  bool replaceable(const std::filesystem::path& dir) const;

  std::string outDir_;  // as given
  std::filesystem::path target_, path_;
  bool existed_, force_;
  int lock_ = -1;
};

}  // namespace vprf
