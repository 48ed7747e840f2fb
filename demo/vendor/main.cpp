// A stand-in for the vendor's API server: the splash page and the release endpoint.
// Usage: tarvuno-vendor-demo PORT
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server_socket.hpp"

extern const std::string_view kSplashPage;

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 9980;
  httplib::Server server;
  demo::reuse_address(server);
  server.Get("/splashscreen", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kSplashPage), "text/html; charset=utf-8");
  });
  // No newer release in the demo: the shell hears that it is up to date.
  server.Get("/release",
             [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "vendor demo: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  return 0;
}
