#include "textio/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <vprf/errors.hpp>

namespace vprf {

namespace {

// The temporary files being written, for the signal handler: a slot is
// free (0), being filled (1) or names a file (2). Lock-free atomics and
// unlink() are safe in a handler.
constexpr int kSlots = 16;
std::atomic<int> slotState[kSlots];
char slotPath[kSlots][PATH_MAX];

int claimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int k = 0; k < kSlots; ++k) {
    int free = 0;
    if (slotState[k].compare_exchange_strong(free, 1)) {
      std::memcpy(slotPath[k], path.c_str(), path.size() + 1);
      slotState[k].store(2);
      return k;
    }
  }
  return -1;
}

void releaseSlot(int k) {
  if (k < 0) return;
  slotState[k].store(1);
  slotState[k].store(0);
}

// SIGINT and SIGTERM held back in this thread while a temporary file and
// its slot change together, so that the handler never finds a file without
// its slot (and leaves it) or a slot of a file already renamed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &both, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

extern "C" void removeAndEnd(int signal) {
  for (int k = 0; k < kSlots; ++k) {
    if (slotState[k].load() == 2) unlink(slotPath[k]);
  }
  _exit(128 + signal);
}

// A failed system call: its errno value.
struct Failure {
  int error;
};

// The process's umask, read without changing it where /proc allows.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The file a name stands for once its symbolic links are followed.
// Throws the Failure of a system call (ELOOP for a chain of more than 40).
std::string followLinks(const std::string& name, struct stat& info, bool& exists) {
  std::string path = name;
  for (int hop = 0;; ++hop) {
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) throw Failure{errno};
      exists = false;
      return path;
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (hop == 40) throw Failure{ELOOP};
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t size = readlink(path.c_str(), link.data(), link.size());
    if (size < 0) throw Failure{errno};
    if (static_cast<std::size_t>(size) == link.size()) throw Failure{ENAMETOOLONG};
    const std::filesystem::path target(std::string(link.data(), static_cast<std::size_t>(size)));
    path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
  }
  exists = true;
  return path;
}

// Creates ".BASE.tmpXXXXXX" in `folder` with the mode given and, where it
// replaces a file, that file's owner and group (as far as the process may
// give them); returns its name.
std::string createTemporary(const std::string& folder, const std::string& base, mode_t mode,
                            const struct stat* replaced) {
  const std::string directory = folder.empty() ? "." : folder;
  long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
  if (limit < 16) limit = 255;
  const std::string kept = base.substr(0, std::min(base.size(), static_cast<std::size_t>(limit) - 11));
  std::string name = (std::filesystem::path(folder) / ("." + kept + ".tmpXXXXXX")).string();
  const int fd = mkstemp(name.data());
  if (fd < 0) throw Failure{errno};
  if (replaced != nullptr && fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    // Not the owner's to give: the file is the process's own, as a new one.
  }
  if (fchmod(fd, mode) != 0 || close(fd) != 0) {
    const int error = errno;
    unlink(name.c_str());
    throw Failure{error};
  }
  return name;
}

// Writes all of `size` bytes, through interruptions and short writes.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

OutputFile::OutputFile(const std::string& name, std::string_view failure) : name_(name), failure_(failure) {
  try {
    struct stat info {};
    bool exists = false;
    target_ = followLinks(name, info, exists);
    if (exists && S_ISDIR(info.st_mode)) throw Failure{EISDIR};
    inPlace_ = exists && !S_ISREG(info.st_mode);
    const std::filesystem::path target(target_);
    const std::string folder =
        inPlace_ ? std::filesystem::temp_directory_path().string() : target.parent_path().string();
    const mode_t mode = exists && !inPlace_ ? (info.st_mode & 07777) : (0666 & ~currentUmask());
    const SignalsHeld held;
    temporary_ = createTemporary(folder, target.filename().string(), mode, exists && !inPlace_ ? &info : nullptr);
    slot_ = claimSlot(temporary_);
  } catch (const Failure& failure) {
    throw fault(failure.error);
  } catch (const std::filesystem::filesystem_error& error) {
    throw fault(error.code().value());
  }
}

OutputFile::~OutputFile() {
  const SignalsHeld held;
  if (!committed_) unlink(temporary_.c_str());
  releaseSlot(slot_);
}

OutputError OutputFile::fault(std::string_view reason) const {
  return OutputError(failure_ + " '" + name_ + "': " + std::string(reason));
}

OutputError OutputFile::fault(int error) const { return fault(std::strerror(error)); }

void OutputFile::commit() {
  if (!inPlace_) {
    const SignalsHeld held;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) throw fault(errno);
    committed_ = true;
    releaseSlot(slot_);
    slot_ = -1;
    return;
  }
  const int in = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw fault(errno);
  const int out = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    close(in);
    throw fault(error);
  }
  std::vector<char> buffer(1 << 16);
  int error = 0;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) {
      error = errno != 0 ? errno : EIO;
      break;
    }
  }
  close(in);
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) throw fault(error);
}

void writeWholeFile(const std::string& name, std::string_view text, std::string_view failure) {
  OutputFile file(name, failure);
  const int fd = open(file.temporary().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw file.fault(errno);
  const bool written = writeAll(fd, text.data(), text.size());
  const int error = errno;
  if (close(fd) != 0 && written) throw file.fault(errno);
  if (!written) throw file.fault(error);
  file.commit();
}

void removeTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = removeAndEnd;
  sigfillset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

}  // namespace vprf
