/*
 * Runs a TCP server with one thread that accepts and one for each connection, next to helpers that
 * read, send and relay raw bytes. The threads share open_ under mutex_, so the destructor can cut
 * connections whose handlers are still waiting.
 */
#include "support/socket_server.hpp"

#include <stdexcept>

namespace tarvuno::updater::testing {

SocketServer::SocketServer(std::function<void(Socket socket)> serve) : serve_(std::move(serve)) {
  listener_ = sockets::bind_loopback(port_, true);
  if (listener_ == kNoSocket) throw std::runtime_error("no loopback socket");
  acceptor_ = std::thread([this] { accept_loop(); });
}

SocketServer::~SocketServer() {
  sockets::shut_down(listener_);
  close_socket(listener_);
  // Once this thread has ended, connections_ no longer grows and can be walked without the lock.
  acceptor_.join();
  {
    // Held only for the shutdowns: the connection threads need the lock to finish, so joining them
    // under it would deadlock.
    std::lock_guard lock(mutex_);
    for (Socket socket : open_) sockets::shut_down(socket);
  }
  for (auto& connection : connections_) connection.join();
}

void SocketServer::accept_loop() {
  for (;;) {
    const Socket socket = sockets::accept_connection(listener_);
    if (socket == kNoSocket) return;
    std::lock_guard lock(mutex_);
    open_.insert(socket);
    connections_.emplace_back([this, socket] {
      serve_(socket);
      // Erasing and closing under one lock keeps the destructor from shutting down a descriptor
      // that is already closed and perhaps reused.
      std::lock_guard done(mutex_);
      open_.erase(socket);
      close_socket(socket);
    });
  }
}

std::string read_head(Socket socket) {
  std::string head;
  char c = 0;
  while (!head.ends_with("\r\n\r\n")) {
    // Reads one byte at a time, so that whatever follows the head stays in the socket for the next
    // reader.
    if (sockets::receive(socket, &c, 1) != 1) return {};
    head += c;
  }
  return head;
}

bool send_all(Socket socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const long sent = sockets::send_some(socket, bytes.data(), bytes.size());
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void relay(Socket a, Socket b) {
  const Socket sides[2] = {a, b};
  char buffer[64 * 1024];
  for (;;) {
    const int ready = sockets::wait_readable(a, b);
    if (ready < 0) return;
    const long got = sockets::receive(sides[ready], buffer, sizeof buffer);
    // ready is 0 or 1, so 1 - ready is the opposite side.
    if (got <= 0 || !send_all(sides[1 - ready], {buffer, static_cast<std::size_t>(got)})) return;
  }
}

std::string unreachable_url(const std::string& path) {
  int port = 0;
  close_socket(sockets::bind_loopback(port, false));
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace tarvuno::updater::testing
