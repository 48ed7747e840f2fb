#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvuno::updater::testing {

// A socket of this platform: a descriptor, or a Windows SOCKET; kNoSocket when there is none.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A TCP server on 127.0.0.1 and a free port that hands every connection to `serve` on a thread
// of its own, for peers that speak bytes no HTTP library would send. The socket is closed when
// `serve` returns; destroying the server cuts every connection still open and waits for them.
class SocketServer {
 public:
  explicit SocketServer(std::function<void(Socket socket)> serve);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void accept_loop();

  std::function<void(Socket)> serve_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::set<Socket> open_;
  std::vector<std::thread> connections_;
};

// Reads up to and including the blank line that ends a request head; empty when the peer
// closes first.
std::string read_head(Socket socket);
// Sends all of `bytes`; false once the peer is gone.
bool send_all(Socket socket, std::string_view bytes);
// Copies bytes between the two sockets until either side closes.
void relay(Socket a, Socket b);
// A connection to 127.0.0.1:`port`, or kNoSocket.
Socket connect_loopback(int port);
void close_socket(Socket socket);
// An address on which nothing listens: a loopback port taken from the system and given back at
// once, never listened on.
std::string unreachable_url(const std::string& path);

// What the platform's sockets offer the functions above.
namespace sockets {
// Listens on 127.0.0.1 and a port the system picks (0: only bound, not listening).
Socket bind_loopback(int& port, bool listen);
Socket accept_connection(Socket listener);
// Bytes received, 0 when the peer closed, negative on failure.
long receive(Socket socket, char* buffer, std::size_t size);
long send_some(Socket socket, const char* bytes, std::size_t size);
// Ends the socket's traffic both ways, waking whoever waits on it.
void shut_down(Socket socket);
// Waits until one of the two can be read: 0 or 1, or -1 on failure.
int wait_readable(Socket a, Socket b);
}  // namespace sockets

}  // namespace tarvuno::updater::testing
