#include "single_instance/posix/socket_io.hpp"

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

}  // namespace tarvuno::single_instance::posix
