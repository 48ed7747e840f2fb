#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarvuno::updater::testing {

// A TCP server on 127.0.0.1 and a free port that hands every connection to `serve` on a thread
// of its own, for peers that speak bytes no HTTP library would send. The socket is closed when
// `serve` returns; destroying the server cuts every connection still open and waits for them.
class SocketServer {
 public:
  explicit SocketServer(std::function<void(int socket)> serve);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void accept_loop();

  std::function<void(int)> serve_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::set<int> open_;
  std::vector<std::thread> connections_;
};

// Reads up to and including the blank line that ends a request head; empty when the peer
// closes first.
std::string read_head(int socket);
// Sends all of `bytes`; false once the peer is gone.
bool send_all(int socket, std::string_view bytes);
// A connection to 127.0.0.1:`port`, or -1.
int connect_loopback(int port);

}  // namespace tarvuno::updater::testing
