#include "app/startup.hpp"

#include <cstdio>
#include <thread>

#include "app/frontend_probe.hpp"
#include "host/window.hpp"
#include "process/runner.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kNotice = "Initialization complete\n";
constexpr auto kProbeInterval = 100ms;

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Error fatal(std::string_view message, const Error& error) {
  return Error(std::string(message) + ": " + error.message);
}

// Whether any window but `except` is on screen. UI thread.
bool any_visible(host::WindowHost& host, const host::Window* except) {
  for (const auto& window : host.windows()) {
    if (window.get() == except) continue;
    if (const host::NativeWindow* native = window->native(); native && native->is_visible()) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<void> run_startup_task(StartupTask task) {
  if (!task.backend) {
    return std::unexpected(
        fatal("failed to create `" + task.backend_name + "` binary command", task.backend.error()));
  }
  auto started = process::start(*task.backend);
  if (!started) return std::unexpected(fatal("Failed to spawn sidecar", started.error()));

  say("Waiting for sidecar to be ready...");
  while (!started->events.recv()) runtime::sleep(task.retry);
  say("Sidecar is ready!");
  const auto reveal_at = Clock::now() + task.settle;

  if (auto written = started->child.write(kNotice); !written) {
    return std::unexpected(
        fatal("failed to write the initialization notice to the sidecar", written.error()));
  }
  // The main page was first asked for before the backend could answer; it loads again, still
  // hidden, as soon as the backend takes connections, which may be a while after its first line.
  while (Clock::now() < reveal_at && !accepts_connections(task.frontend, kProbeInterval)) {
    runtime::sleep(kProbeInterval);
  }
  if (auto reloaded = task.main->reload(); !reloaded) {
    return std::unexpected(fatal("failed to reload the main page", reloaded.error()));
  }
  std::this_thread::sleep_until(reveal_at);

  using Step = Result<void> (*)(host::Window&, host::Window&);
  constexpr Step steps[] = {
      [](host::Window& main, host::Window&) { return main.show(); },
      [](host::Window&, host::Window& splash) { return splash.close(); },
      [](host::Window& main, host::Window&) { return main.maximize(); },
      [](host::Window& main, host::Window&) { return main.set_decorations(true); },
  };
  for (Step step : steps) {
    if (auto done = step(*task.main, *task.splash); !done) {
      return std::unexpected(fatal("failed to reveal the main window", done.error()));
    }
  }
  return {};
}

StartupSequence::StartupSequence(host::WindowHost& host, const Config& config,
                                 runtime::Runtime& runtime)
    : runtime_(runtime), backend_name_(config.backend_name), frontend_(config.frontend_url) {
  // Once the reveal cannot happen, the last visible window to go takes the shell with it.
  host.add_window_event_listener([watch = watch_](host::Window& window,
                                                  const host::WindowEvent& event,
                                                  host::WindowEventControl&) {
    if (!std::holds_alternative<host::Destroyed>(event) || !watch->reveal_lost) return;
    if (!any_visible(window.host(), &window)) window.host().exit();
  });
}

Result<void> StartupSequence::begin(host::WindowHost& host) {
  auto splash = host.window("splashscreen");
  auto main_window = host.window("main");
  if (!splash || !main_window) {
    return fail("the configured windows `main` and `splashscreen` must exist");
  }
  StartupTask task{.backend_name = backend_name_,
                   .backend = process::Command::backend(backend_name_),
                   .main = std::move(main_window),
                   .splash = std::move(splash),
                   .frontend = frontend_};
  runtime_.spawn_blocking(
      [task = std::move(task), watch = watch_, owner = host.shared_from_this()]() mutable {
        const auto done = run_startup_task(std::move(task));
        if (done) return;
        // A failure ends only the task; the shell keeps running while a window is on screen.
        std::fprintf(stderr, "%s\n", done.error().message.c_str());
        watch->reveal_lost = true;
        // A loop that has ended already has nothing left to end.
        (void)owner->invoke([&owner] {
          if (!any_visible(*owner, nullptr)) owner->exit();
        });
      });
  return {};
}

}  // namespace tarvuno::app
