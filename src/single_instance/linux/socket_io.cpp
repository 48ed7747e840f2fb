/*
 * Asks the kernel about the far end of a connected Unix socket: which user it belongs to, and
 * whether it has hung up.
 */
#include "single_instance/posix/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>

namespace tarvuno::single_instance::posix {

std::optional<uid_t> peer_uid(int connection) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool peer_hung_up(int connection) {
  // POLLHUP is reported even when not requested, and the zero timeout keeps this check from
  // blocking.
  pollfd fd{.fd = connection, .events = POLLRDHUP, .revents = 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP)) != 0;
}

}  // namespace tarvuno::single_instance::posix
