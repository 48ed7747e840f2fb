// A stand-in `tarvuno` backend: announces itself, reads the shell's initialisation notice and
// serves the demo billing page on 127.0.0.1:9990 until it is stopped.
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

extern const std::string_view kBillingPage;

int main() {
  std::printf("tarvuno demo backend starting\n");
  std::fflush(stdout);

  std::thread notice([] {
    std::string line;
    if (std::getline(std::cin, line))
      std::fprintf(stderr, "backend: shell says \"%s\"\n", line.c_str());
  });
  notice.detach();

  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kBillingPage), "text/html; charset=utf-8");
  });
  if (!server.listen("127.0.0.1", 9990)) {
    std::fprintf(stderr, "backend: cannot listen on 127.0.0.1:9990\n");
    return 1;
  }
  return 0;
}
