// A stand-in `tarvuno` backend. Started by the shell, it announces itself, reads the shell's
// initialisation notice and serves the demo billing UI on 127.0.0.1:9990 until it is stopped.
// Started with TARVUNO_EXPORT set (as the billing page does through the Shell module), it writes
// that export to standard output and ends.
//
// TARVUNO_DEMO_RUNOUT_SECONDS: when the prepaid rental runs out, counted from the start
// (default 60).
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "export.hpp"
#include "journal.hpp"
#include "rentals.hpp"
#include "routes.hpp"
#include "server_socket.hpp"

namespace {

std::chrono::seconds runout_delay() {
  const char* text = std::getenv("TARVUNO_DEMO_RUNOUT_SECONDS");
  const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::seconds(seconds > 0 && seconds < 24 * 3600 ? seconds : 60);
}

}  // namespace

int main() {
  if (const char* what = std::getenv("TARVUNO_EXPORT")) return demo::run_export(what);

  std::thread notice([] {
    std::string line;
    if (std::getline(std::cin, line))
      std::fprintf(stderr, "backend: shell says \"%s\"\n", line.c_str());
  });
  notice.detach();

  demo::RentalBook rentals(demo::Clock::now(), runout_delay());
  demo::Journal journal;
  httplib::Server server;
  demo::reuse_address(server);
  demo::add_routes(server, rentals, journal);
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
