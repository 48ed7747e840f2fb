#pragma once

#include <atomic>
#include <string>

#include "support/socket_server.hpp"

namespace tarvuno::updater::testing {

// An HTTP proxy on loopback that only tunnels: it answers CONNECT to a loopback port with
// "200 Connection established" and then relays bytes both ways, as https proxies do.
class ConnectProxy {
 public:
  ConnectProxy();

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  int tunnels() const { return tunnels_; }

 private:
  void tunnel(Socket client);

  std::atomic<int> tunnels_ = 0;
  SocketServer server_;
};

}  // namespace tarvuno::updater::testing
