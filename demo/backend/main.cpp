// A stand-in `tarvuno` backend: announces itself, reads the shell's initialisation notice and
// serves the demo billing page on 127.0.0.1:9990 until it is stopped.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

extern const std::string_view kBillingPage;

int main() {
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
  if (!server.bind_to_port("127.0.0.1", 9990)) {
    std::fprintf(stderr, "backend: cannot listen on 127.0.0.1:9990\n");
    return 1;
  }
  // A real backend opens its database and loads the day's rentals first; the splash shows
  // meanwhile.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("tarvuno demo backend serving http://localhost:9990/\n");
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
