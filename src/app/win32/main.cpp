// The shell on Windows, as far as its Windows backends go today. It builds the configuration
// record and claims the login's single instance: a later launch hands its directory and
// arguments over and ends with code 0 (one that the first does not answer in time says so in a
// task dialog and ends with a non-zero code), and the first prints every hand-off it takes. With no
// window host, process runner or installer launcher for Windows yet, it shows no window and
// starts no backend; its main thread runs the message loop that the hand-offs arrive on, until
// the loop is told to quit or the process is ended.
#include <windows.h>

#include <cstdio>

#include "app/config.hpp"
#include "single_instance/guard.hpp"
#include "single_instance/handoff_line.hpp"
#include "single_instance/not_answering.hpp"

namespace {

using namespace tarvuno;

int fatal(const char* what, const Error& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.message.c_str());
  std::fflush(stderr);
  return 1;
}

}  // namespace

int main() {
  auto config = app::build_config();
  if (!config) return fatal("invalid application configuration", config.error());

  // Hand-offs arrive as messages to a window of this thread, so nothing is posted to it.
  auto guard = single_instance::claim_instance(
      config->identifier, [](std::function<void()> task) { task(); },
      [product = config->product_name](std::vector<std::string> args, std::string cwd) {
        std::fputs(single_instance::format_handoff_line(product, args, cwd).c_str(), stdout);
        std::fflush(stdout);
      });
  if (!guard) return fatal("error while running the application", guard.error());
  if ((*guard)->role() == single_instance::Role::handed_over) return 0;
  if ((*guard)->role() == single_instance::Role::not_answering) {
    single_instance::leave_not_answering(config->product_name);
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  (*guard)->release();
  return 0;
}
