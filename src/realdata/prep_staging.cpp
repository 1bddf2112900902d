#include "realdata/prep_staging.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vprf {

namespace fs = std::filesystem;

namespace {

OutputError fail(const fs::path& name, int error) {
  return OutputError("Output error on directory '" + name.string() + "': " + std::strerror(error));
}

// "PREFIX??????" directories of `parent` that no run holds locked.
void removeStale(const fs::path& parent, const std::string& prefix) {
  std::error_code error;
  for (auto entry = fs::directory_iterator(parent, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const int fd = open(entry->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(entry->path(), ignored);
    }
    close(fd);
  }
}

}  // namespace

PrepStaging::PrepStaging(const std::string& outDir, bool existed, bool force)
    : outDir_(outDir), existed_(existed), force_(force) {
  // A link at outDir stays: the directory it names is replaced.
  std::error_code unresolved;
  if (existed) target_ = fs::canonical(fs::path(outDir), unresolved);
  if (!existed || unresolved) target_ = fs::absolute(fs::path(outDir)).lexically_normal();
  if (!target_.has_filename()) target_ = target_.parent_path();
  const fs::path parent = target_.parent_path();
  // Within the folder's limit on names: the name shortened to leave room.
  long limit = pathconf(parent.c_str(), _PC_NAME_MAX);
  if (limit < 32) limit = 255;
  const std::string name = target_.filename().string();
  const std::string kept = name.substr(0, std::min(name.size(), static_cast<std::size_t>(limit) - 23));
  const std::string prefix = "." + kept + ".vprf-prep-";
  removeStale(parent, prefix);
  // Made under a name no other run takes for stale, locked, then renamed:
  // the lock goes with the directory.
  std::string made = (parent / ("." + kept + ".vprf-prep~XXXXXX")).string();
  if (mkdtemp(made.data()) == nullptr) throw fail(parent, errno);
  lock_ = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    rmdir(made.c_str());
    throw fail(made, error);
  }
  path_ = parent / (prefix + made.substr(made.size() - 6));
  if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    rmdir(made.c_str());
    throw fail(path_, error);
  }
}

PrepStaging::~PrepStaging() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  if (lock_ >= 0) close(lock_);
}

void PrepStaging::publish() {
  if (existed_ && renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    if (replaceable(path_)) return;
    renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
    throw changed("changed");
  }
  // outDir is new, or was removed meanwhile.
  if (!existed_ || errno == ENOENT) {
    if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST || errno == ENOTEMPTY) throw changed("appeared");
    if (errno != EINVAL && errno != ENOSYS) throw fail(target_, errno);
    // A file system without RENAME_NOREPLACE: rename(2) replaces an
    // empty directory at most.
    if (std::rename(path_.c_str(), target_.c_str()) == 0) return;
    if (errno == EEXIST || errno == ENOTEMPTY || errno == ENOTDIR) throw changed("appeared");
    throw fail(target_, errno);
  }
  if (errno != EINVAL && errno != ENOSYS) throw fail(target_, errno);
  // A file system that cannot exchange: outDir is moved aside, checked
  // and put back if it may not be replaced or the new one cannot take
  // its place.
  const fs::path aside = path_.string() + ".old";
  if (std::rename(target_.c_str(), aside.c_str()) != 0) throw fail(target_, errno);
  if (!replaceable(aside)) {
    std::rename(aside.c_str(), target_.c_str());
    throw changed("changed");
  }
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    std::rename(aside.c_str(), target_.c_str());
    throw fail(target_, error);
  }
  std::rename(aside.c_str(), path_.c_str());  // removed with the temporary directory
}

InputError PrepStaging::changed(const char* how) const {
  return InputError("vprf-prep: --out " + outDir_ + " " + how +
                    " while the run worked: left as it is, nothing written");
}

bool PrepStaging::replaceable(const fs::path& dir) const {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(dir, error))) return false;
  if (fs::is_empty(dir, error) && !error) return true;
  return force_ && fs::is_regular_file(fs::symlink_status(dir / "VPRF.INI", error));
}

}  // namespace vprf
