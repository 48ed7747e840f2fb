// Runs the guard the way the shell does, with the main thread standing in for the UI thread:
// prints "first" or "ordinary" once set up, each hand-off as the shell's hand-off line, and
// "released" after SIGTERM has made it release the guard. A second launch exits 0 silently; one
// that the running probe did not answer in time prints "not answering" and exits 3.
// With PROBE_HANDOFF_HOLD set, each hand-off keeps the UI thread until a line arrives on stdin.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "single_instance/guard.hpp"
#include "single_instance/handoff_line.hpp"
#include "ui_queue.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
  stop_requested = 1;
}

}  // namespace

int main() {
  using namespace tarvuno::single_instance;

  const bool hold = std::getenv("PROBE_HANDOFF_HOLD") != nullptr;

  std::signal(SIGTERM, request_stop);
  UiQueue ui;
  auto guard = claim_instance(
      "com.tarvuno", [&ui](std::function<void()> task) { ui.post(std::move(task)); },
      [hold](std::vector<std::string> args, std::string cwd) {
        std::fputs(format_handoff_line("Tarvuno", args, cwd).c_str(), stdout);
        std::fflush(stdout);
        if (!hold) return;
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr) std::exit(2);
      });
  if (!guard) {
    std::fprintf(stderr, "%s\n", guard.error().message.c_str());
    return 1;
  }
  if ((*guard)->role() == Role::handed_over) return 0;
  if ((*guard)->role() == Role::not_answering) {
    std::puts("not answering");
    return 3;
  }

  std::puts((*guard)->role() == Role::first ? "first" : "ordinary");
  std::fflush(stdout);
  while (stop_requested == 0) ui.run_for(std::chrono::milliseconds(20));
  (*guard)->release();
  std::puts("released");
  return 0;
}
