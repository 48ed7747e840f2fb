/*
 * Implements the socket functions of the test servers with Winsock, on IPv4 loopback only. Sockets
 * are created through new_socket, which starts Winsock before the first one. SOCKET handles are
 * carried in the signed Socket type and turned back by native for each call. Failures come back as
 * kNoSocket or a negative number.
 */
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <ws2tcpip.h>

#include "support/socket_server.hpp"

namespace tarvuno::updater::testing {
namespace {

// Windows sockets are usable once started in the process; the tests never stop them.
void start_sockets() {
  // A static local is initialized once even when several threads arrive together. If the start
  // fails, creating a socket fails too, and the callers return kNoSocket.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

SOCKET native(Socket socket) {
  return static_cast<SOCKET>(socket);
}

// A socket this process's children do not inherit.
SOCKET new_socket() {
  start_sockets();
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

Socket connect_loopback(int port) {
  const SOCKET socket = new_socket();
  const sockaddr_in address = loopback(port);
  // The test for INVALID_SOCKET comes first, so connect is not tried on a socket that was never
  // created.
  if (socket == INVALID_SOCKET ||
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    return kNoSocket;
  }
  return static_cast<Socket>(socket);
}

void close_socket(Socket socket) {
  if (socket != kNoSocket) ::closesocket(native(socket));
}

namespace sockets {

Socket bind_loopback(int& port, bool listen) {
  const SOCKET socket = new_socket();
  // Binding to port 0 lets the system choose a free port, which getsockname reads back after bind.
  sockaddr_in address = loopback(0);
  int length = sizeof address;
  if (socket == INVALID_SOCKET ||
      ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen && ::listen(socket, 16) != 0) ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return static_cast<Socket>(socket);
}

Socket accept_connection(Socket listener) {
  const SOCKET socket = ::accept(native(listener), nullptr, nullptr);
  // SOCKET is unsigned, so failure is recognized by comparing with INVALID_SOCKET; a test for a
  // negative value would never hold.
  return socket == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(socket);
}

long receive(Socket socket, char* buffer, std::size_t size) {
  // Winsock counts in int, so size has to fit in one.
  return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

long send_some(Socket socket, const char* bytes, std::size_t size) {
  return ::send(native(socket), bytes, static_cast<int>(size), 0);
}

void shut_down(Socket socket) {
  ::shutdown(native(socket), SD_BOTH);
}

int wait_readable(Socket a, Socket b) {
  WSAPOLLFD sides[2] = {{native(a), POLLRDNORM, 0}, {native(b), POLLRDNORM, 0}};
  if (::WSAPoll(sides, 2, -1) < 0) return -1;
  // revents also reports hang-ups and errors, so a closed peer ends the wait and the next receive
  // tells what happened. If both sides are ready, a is chosen.
  return sides[0].revents != 0 ? 0 : 1;
}

}  // namespace sockets
}  // namespace tarvuno::updater::testing
