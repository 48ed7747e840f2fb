// The shell on Windows, as far as its Windows backends go today. It builds the configuration
// record and claims the login's single instance: a later launch hands its directory and
// arguments over and ends with code 0 (one that the first does not answer in time says so in a
// task dialog and ends with a non-zero code; one whose hand-off is not taken ends with 1 and the
// reason), and the first prints every hand-off it takes. The process runner and the installer
// launcher are built for Windows, but without a window host (WebView2) there are no windows to
// start up, so it shows none and starts no backend; its main thread runs the message loop that
// the hand-offs arrive on, until the loop is told to quit or the process is ended.
#include <windows.h>

#include <functional>

#include "app/launch.hpp"

int main() {
  using namespace tarvuno;
  app::launch([](const app::Config& config) -> Result<void> {
    const auto instance = app::single_instance_plugin(config, nullptr);
    // Hand-offs arrive as messages to a window of this thread, so nothing is posted to it.
    TRY(instance->claim([](std::function<void()> task) { task(); }));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    instance->on_exit();
    return {};
  });
}
