#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace tarvuno::updater::testing {

// Where clients reach an https server of the tests, when it is not the server itself.
class HttpsEntrance {
 public:
  virtual ~HttpsEntrance() = default;
  virtual int port() const = 0;
};

// A real HTTP server on 127.0.0.1 and a free port, serving on its own thread until destroyed.
// Given a certificate (for the name "localhost") and its key it serves https at "localhost".
class LoopbackServer {
 public:
  LoopbackServer();
  LoopbackServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~LoopbackServer();

  httplib::Server& routes() { return *server_; }
  std::string url(const std::string& path) const;

 private:
  void start();

  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<HttpsEntrance> entrance_;
  std::string scheme_ = "http";
  int port_ = 0;
  std::thread thread_;
};

// What the platform offers for https. On Linux the server speaks TLS itself (and needs no
// entrance); a Windows test has no TLS server library, so its plain server gets an entrance on
// the build machine that speaks TLS and hands the bytes on.
std::unique_ptr<httplib::Server> make_https_server(const std::filesystem::path& certificate,
                                                   const std::filesystem::path& key);
std::unique_ptr<HttpsEntrance> make_https_entrance(const std::filesystem::path& certificate,
                                                   const std::filesystem::path& key,
                                                   int server_port);

}  // namespace tarvuno::updater::testing
