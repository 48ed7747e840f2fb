/*
 * Moves exact byte counts over sockets, hiding short transfers and interrupted calls from its
 * callers. Reads poll for data, a wake descriptor and the deadline before each read; writes rely
 * on the send timeout of the socket itself. Failures carry a fault kind, so callers can tell a
 * timeout, a stop and a closed peer from a system error.
 */
#include "single_instance/posix/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/os_error.hpp"

namespace tarvuno::single_instance::posix {

namespace {

std::unexpected<Error> os_fault(std::string_view what) {
  return fail(IoFault::os, std::string(what) + ": " + os_error_text(errno));
}

// Milliseconds from now until `deadline`, rounded up; -1 (no limit) for `Deadline::max()`.
int poll_timeout(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A deadline already past gives 0, a poll that does not block. Rounding up turns 0.4 ms into 1,
  // so the last fraction is slept through rather than spun.
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Waits until `fd` is readable; a negative `wake_fd` is never readable.
Result<void> wait_readable(int fd, int wake_fd, Deadline deadline) {
  pollfd fds[2] = {{.fd = fd, .events = POLLIN, .revents = 0},
                   {.fd = wake_fd, .events = POLLIN, .revents = 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, poll_timeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return os_fault("poll");
    }
    // A stop wins even when data is ready too.
    if (fds[1].revents != 0) return fail(IoFault::stopped, "stopped");
    // A hang-up or an error counts as readable as well; the read that follows reports which it is.
    if (fds[0].revents != 0) return {};
    // The clock decides, not the poll result, since a very long wait is cut to INT_MAX
    // milliseconds and may end early.
    if (std::chrono::steady_clock::now() >= deadline) return fail(IoFault::timed_out, "timed out");
  }
}

}  // namespace

Result<sockaddr_un> unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, because the terminator needs a byte: 108 on Linux leaves 107 for
  // the path.
  if (path.size() >= sizeof address.sun_path) {
    return fail(IoFault::os, "socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

Result<void> read_exact(int fd, char* data, std::size_t size, int wake_fd, Deadline deadline) {
  std::size_t done = 0;
  while (done < size) {
    TRY(wait_readable(fd, wake_fd, deadline));
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_fault("read");
    }
    if (got == 0) return fail(IoFault::closed, "connection closed");
    done += static_cast<std::size_t>(got);
  }
  return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(IoFault::timed_out, "timed out");
      return os_fault("send");
    }
    // A send may take only part: 4 of 10 bytes leaves 6 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace tarvuno::single_instance::posix
