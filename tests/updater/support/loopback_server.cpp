#include "support/loopback_server.hpp"

#include <chrono>
#include <stdexcept>

namespace tarvuno::updater::testing {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  start();
}

LoopbackServer::LoopbackServer(const std::filesystem::path& certificate,
                               const std::filesystem::path& key)
    : server_(make_https_server(certificate, key)), scheme_("https") {
  start();
  entrance_ = make_https_entrance(certificate, key, port_);
}

LoopbackServer::~LoopbackServer() {
  entrance_.reset();
  server_->stop();
  thread_.join();
}

void LoopbackServer::start() {
  if (!server_->is_valid()) throw std::runtime_error("the test server cannot start");
  // One request per connection: a client that keeps an idle connection (WinHTTP does) would
  // hold the server's stop until the idle connection times out.
  server_->set_keep_alive_max_count(1);
  // A server must take a target in absolute form ("https://host:port/path"), which Wine's
  // WinHTTP sends even inside a proxy's tunnel; httplib routes the path of the origin form only.
  // The request is the server's own, about to be routed: its path may be changed here.
  server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    const auto scheme_end = request.path.find("://");
    if (request.path.starts_with("http") && scheme_end != std::string::npos) {
      const auto path_start = request.path.find('/', scheme_end + 3);
      const_cast<httplib::Request&>(request).path =
          path_start == std::string::npos ? "/" : request.path.substr(path_start);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("the test server has no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::url(const std::string& path) const {
  const std::string host = scheme_ == "https" ? "localhost" : "127.0.0.1";
  const int port = entrance_ ? entrance_->port() : port_;
  return scheme_ + "://" + host + ":" + std::to_string(port) + path;
}

}  // namespace tarvuno::updater::testing
