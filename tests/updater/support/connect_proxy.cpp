#include "support/connect_proxy.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace tarvuno::updater::testing {
namespace {

// Copies bytes between the two sockets until either side closes.
void relay(int a, int b) {
  pollfd sides[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buffer[64 * 1024];
  for (;;) {
    if (::poll(sides, 2, -1) < 0) return;
    for (int i = 0; i < 2; ++i) {
      if (sides[i].revents == 0) continue;
      const ssize_t got = ::recv(sides[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0 || !send_all(sides[1 - i].fd, {buffer, static_cast<std::size_t>(got)})) return;
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy() : server_([this](int client) { tunnel(client); }) {}

void ConnectProxy::tunnel(int client) {
  static const std::regex connect(R"(CONNECT 127\.0\.0\.1:(\d+) HTTP/1\.[01]\r\n[\s\S]*)");
  const std::string head = read_head(client);
  std::smatch match;
  if (!std::regex_match(head, match, connect)) {
    send_all(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const int server = connect_loopback(std::stoi(match[1]));
  if (server < 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  ++tunnels_;
  if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")) relay(client, server);
  ::close(server);
}

}  // namespace tarvuno::updater::testing
