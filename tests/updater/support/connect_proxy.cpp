/*
 * Reads the request head, connects to the loopback port it names and relays bytes, or answers 405
 * or 502 and gives up.
 */
#include "support/connect_proxy.hpp"

#include <regex>

namespace tarvuno::updater::testing {

ConnectProxy::ConnectProxy() : server_([this](Socket client) { tunnel(client); }) {}

void ConnectProxy::tunnel(Socket client) {
  static const std::regex connect(
      R"(CONNECT (127\.0\.0\.1|localhost):(\d+) HTTP/1\.[01]\r\n[\s\S]*)");
  const std::string head = read_head(client);
  std::smatch match;
  if (!std::regex_match(head, match, connect)) {
    send_all(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const Socket server = connect_loopback(std::stoi(match[2]));
  if (server == kNoSocket) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  // Counted before the reply goes out, so a client that has seen the 200 is already included in
  // tunnels().
  ++tunnels_;
  if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")) relay(client, server);
  close_socket(server);
}

}  // namespace tarvuno::updater::testing
