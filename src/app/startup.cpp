#include "app/startup.hpp"

#include <chrono>
#include <cstdio>
#include <memory>

#include "host/window.hpp"
#include "process/runner.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::app {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotice = "Initialization complete\n";

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A failure the task cannot recover from: it ends the task only; the shell keeps running.
void fatal(std::string_view message, const Error& error) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(message.size()), message.data(),
               error.message.c_str());
}

void run_startup_task(const std::string& backend_name, std::shared_ptr<host::Window> main_window,
                      std::shared_ptr<host::Window> splash) {
  auto command = process::Command::backend(backend_name);
  if (!command)
    return fatal("failed to create `" + backend_name + "` binary command", command.error());
  auto started = process::start(*command);
  if (!started) return fatal("Failed to spawn sidecar", started.error());

  say("Waiting for sidecar to be ready...");
  while (!started->events.recv()) runtime::sleep(1s);
  say("Sidecar is ready!");

  if (auto written = started->child.write(kNotice); !written) {
    return fatal("failed to write the initialization notice to the sidecar", written.error());
  }
  // The main page was first asked for before the backend listened; now that the backend is up
  // it loads again while the window is still hidden.
  if (auto reloaded = main_window->reload(); !reloaded) {
    return fatal("failed to reload the main page", reloaded.error());
  }
  runtime::sleep(3s);

  using Step = Result<void> (*)(host::Window&, host::Window&);
  constexpr Step steps[] = {
      [](host::Window& main, host::Window&) { return main.show(); },
      [](host::Window&, host::Window& splash) { return splash.close(); },
      [](host::Window& main, host::Window&) { return main.maximize(); },
      [](host::Window& main, host::Window&) { return main.set_decorations(true); },
  };
  for (Step step : steps) {
    if (auto done = step(*main_window, *splash); !done) {
      return fatal("failed to reveal the main window", done.error());
    }
  }
}

}  // namespace

Result<void> start_startup_sequence(host::WindowHost& host, const Config& config) {
  auto splash = host.window("splashscreen");
  auto main_window = host.window("main");
  if (!splash || !main_window)
    return fail("the configured windows `main` and `splashscreen` must exist");
  runtime::shared().spawn_blocking(
      [backend = config.backend_name, main_window = std::move(main_window),
       splash = std::move(splash)] { run_startup_task(backend, main_window, splash); });
  return {};
}

}  // namespace tarvuno::app
