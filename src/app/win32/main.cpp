// The shell on Windows, as far as its Windows backends go today. It builds the configuration
// record and claims the login's single instance: a later launch hands its directory and
// arguments over and ends with code 0 (or with 1 and the reason when the hand-off is not
// taken), and the first prints every hand-off it takes. The process runner and the installer
// launcher are built for Windows, but without a window host (WebView2) there are no windows to
// start up, so it shows none and starts no backend; its main thread runs the message loop that
// the hand-offs arrive on, until the loop is told to quit or the process is ended.
#include <windows.h>

#include <cstdio>

#include "app/config.hpp"
#include "single_instance/guard.hpp"
#include "single_instance/handoff_line.hpp"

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

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  (*guard)->release();
  return 0;
}
