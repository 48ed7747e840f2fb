/*
 * Implements the socket functions of the test servers with POSIX calls, on IPv4 loopback only. A
 * Socket carries the file descriptor, and failures come back as kNoSocket or a negative number,
 * not as exceptions. Whoever receives a socket ends it with close_socket.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/socket_server.hpp"

namespace tarvuno::updater::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

Socket connect_loopback(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return kNoSocket;
  }
  return socket;
}

void close_socket(Socket socket) {
  if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

namespace sockets {

Socket bind_loopback(int& port, bool listen) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system pick a free port. getsockname then overwrites address with the real
  // one, so it has to come after bind.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      (listen && ::listen(socket, 16)) ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length)) {
    if (socket >= 0) ::close(socket);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return socket;
}

Socket accept_connection(Socket listener) {
  // An accepted socket does not take close-on-exec over from the listener, so it is asked for
  // again.
  const int socket = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return socket < 0 ? kNoSocket : socket;
}

long receive(Socket socket, char* buffer, std::size_t size) {
  return ::recv(static_cast<int>(socket), buffer, size, 0);
}

long send_some(Socket socket, const char* bytes, std::size_t size) {
  // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which by default
  // ends the test process.
  return ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
}

void shut_down(Socket socket) {
  ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

int wait_readable(Socket a, Socket b) {
  pollfd sides[2] = {{static_cast<int>(a), POLLIN, 0}, {static_cast<int>(b), POLLIN, 0}};
  if (::poll(sides, 2, -1) < 0) return -1;
  // An event here may also be a hang-up or an error, which the next receive then reports. When
  // both sides are ready, a goes first.
  return sides[0].revents != 0 ? 0 : 1;
}

}  // namespace sockets
}  // namespace tarvuno::updater::testing
