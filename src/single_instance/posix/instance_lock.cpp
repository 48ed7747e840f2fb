/*
 * Tries for the lock without waiting and keeps three outcomes apart: a lock object when it is
 * ours, an empty optional when it is taken, and an error when the file cannot be opened or locked.
 */
#include "single_instance/posix/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/os_error.hpp"

namespace tarvuno::single_instance::posix {

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::string& path) {
  // Close-on-exec: a child that outlives the shell must not keep the lock.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail("cannot open " + path + ": " + os_error_text(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
    // An interrupted call settles nothing, so the loop tries again.
    if (errno != EINTR) return fail("cannot lock " + path + ": " + os_error_text(errno));
  }
  return std::optional<InstanceLock>(InstanceLock(std::move(fd)));
}

}  // namespace tarvuno::single_instance::posix
