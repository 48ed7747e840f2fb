/*
 * Tests whether a TCP connection to a URL's host and port can be made within a timeout. Each
 * address the name resolves to is tried in turn until one connects; nothing is sent, and the
 * socket closes on return.
 */
#include "app/frontend_probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/posix/unique_fd.hpp"

namespace tarvuno::app {
namespace {

bool connects(const addrinfo& address, std::chrono::milliseconds timeout) {
  UniqueFd socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
  if (!socket) return false;
  if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0) return true;
  // A non-blocking connect normally reports EINPROGRESS; any other error is final for this
  // address.
  if (errno != EINPROGRESS) return false;
  pollfd wait{.fd = socket.get(), .events = POLLOUT, .revents = 0};
  int ready;
  while ((ready = ::poll(&wait, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  // 0 means the timeout passed, a negative value that the poll itself failed.
  if (ready != 1) return false;
  // A refused connection also wakes the poll, so only SO_ERROR tells whether the connect
  // succeeded.
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

bool accepts_connections(const Url& url, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(url.port());
  if (::getaddrinfo(url.host().c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool accepted = false;
  // The timeout applies per address: a name with two silent addresses and 100 ms can take 200 ms.
  for (const addrinfo* address = found; address != nullptr && !accepted;
       address = address->ai_next) {
    accepted = connects(*address, timeout);
  }
  ::freeaddrinfo(found);
  return accepted;
}

}  // namespace tarvuno::app
