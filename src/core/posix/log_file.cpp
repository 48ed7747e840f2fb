/*
 * Implements the log's files and its rotation lock on POSIX descriptors, kept in the integer
 * handle with -1 for none. Appends rely on O_APPEND: the kernel places each write at the file's
 * current end, even when another process has written in between. Rotation is guarded by flock on
 * the lock file, and comparing device and inode tells whether a name still leads to the open file.
 */
#include "core/log_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace tarvuno::log {
namespace {

int fd_of(std::intptr_t handle) {
  return static_cast<int>(handle);
}

}  // namespace

std::optional<AppendFile> AppendFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return std::nullopt;
  return AppendFile(fd);
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) ::close(fd_of(handle_));
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (handle_ != kNone) ::close(fd_of(handle_));
}

// Repeats the call only when a signal interrupted it before anything was written. A short count is
// returned as it is, and any other failure counts as 0 bytes.
std::size_t AppendFile::append(std::string_view bytes) {
  ssize_t written;
  while ((written = ::write(fd_of(handle_), bytes.data(), bytes.size())) < 0 && errno == EINTR) {
  }
  return written < 0 ? 0 : static_cast<std::size_t>(written);
}

std::uint64_t AppendFile::size() const {
  struct stat status {};
  if (::fstat(fd_of(handle_), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// Also false when either lookup fails, for instance because nothing bears the name any more.
bool AppendFile::is_at(const std::filesystem::path& path) const {
  struct stat mine {
  }, named{};
  return ::fstat(fd_of(handle_), &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::optional<RotationLock> RotationLock::take(const std::filesystem::path& path,
                                               std::chrono::milliseconds limit) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Does not block, so the deadline can be kept: a lock held elsewhere is tried again after 2
    // ms, and even a limit of 0 gets one attempt.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return RotationLock(fd);
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

RotationLock::~RotationLock() {
  if (handle_ != kNone) ::close(fd_of(handle_));  // closing the only descriptor unlocks
}

// The XDG base directory rules: a relative XDG_STATE_HOME is ignored.
std::optional<std::filesystem::path> profile_log_folder(std::string_view identifier) {
  std::filesystem::path state;
  if (const char* configured = std::getenv("XDG_STATE_HOME");
      configured != nullptr && configured[0] == '/') {
    state = configured;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return state / std::string(identifier) / "logs";
}

std::uint32_t process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace tarvuno::log
