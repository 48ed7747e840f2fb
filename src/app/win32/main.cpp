// The shell on Windows until its window host comes (WebView2, whose headers no package here
// provides): the launch with the single instance alone. A later launch hands its directory and
// arguments over and ends with code 0, and the first prints every hand-off it takes; it shows no
// window and starts no backend. Its main thread runs the message loop that the hand-offs arrive
// on, until the loop is told to quit or the process is ended.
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
