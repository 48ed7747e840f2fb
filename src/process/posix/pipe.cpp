/*
 * Creates pipes with close-on-exec set in the same call, so a spawn on another thread cannot
 * inherit them.
 */
#include "process/posix/pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/os_error.hpp"

namespace tarvuno::process {

Result<Pipe> open_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace tarvuno::process
