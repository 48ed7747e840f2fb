/*
 * Takes the backend from its spawn to the page it serves, and puts a page on screen when that
 * fails. `run_startup_task` is one start and blocks its thread; StartupSequence runs it on a
 * blocking thread for the first start and for later restarts, and turns its errors into overlays
 * whose buttons come back through `act`. The running backend and the `starting` flag share the
 * guard of `current_`. The host and windows are held weakly, so each use has to lock them and cope
 * with their being gone.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <thread>

#include "app/failure_page.hpp"
#include "app/frontend_owner.hpp"
#include "app/frontend_probe.hpp"
#include "core/log.hpp"
#include "host/window.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kNotice = "Initialization complete\n";
// Serves both as the timeout of a connection attempt and as the pause between attempts, so a round
// against one silent address takes about 200 ms.
constexpr auto kProbeInterval = 100ms;
// How long a backend whose input is closed has to be seen ending.
constexpr auto kEndWait = 1s;

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  log::note(log::Level::Info, line);
}

// Keeps only the message of `error`, not a kind, so `failed` logs such an error without showing a
// page for it.
Error fatal(std::string_view message, const Error& error) {
  return Error(std::string(message) + ": " + error.message);
}

std::unexpected<Error> failure(Failure kind, std::string message) {
  return fail(kind, std::move(message));
}

// Whether any window but `except` is on screen. UI thread.
bool any_visible(host::WindowHost& host, const host::Window* except) {
  for (const auto& window : host.windows()) {
    if (window.get() == except) continue;
    // A window without a native window counts as not visible.
    if (const host::NativeWindow* native = window->native(); native && native->is_visible()) {
      return true;
    }
  }
  return false;
}

// Waits until the frontend's port is the backend's own and takes connections. Another program
// on the port fails at once: the backend cannot take it from that program, and its pages must
// never be loaded.
Result<void> wait_for_frontend(const StartupTask& task, Backend& backend) {
  const std::string port = std::to_string(task.frontend.port());
  const auto give_up_at = Clock::now() + task.frontend_wait;
  for (;;) {
    // Checked first in each round, so a backend that has died is reported as EndedEarly with its
    // exit, not as a timeout later.
    if (const auto end = backend.ended()) {
      return failure(Failure::EndedEarly, "the sidecar ended with " + describe_end(*end) +
                                              " before it served the main page");
    }
    // Ownership is settled before any connection is tried, because an accepted connection alone
    // would not tell whose program answered. Nobody is no error: the loop goes on until the
    // backend listens.
    const auto owner = frontend_owner(task.frontend, backend.pid());
    if (!owner) {
      return failure(
          owner.error().is(FrontendTaken::Taken) ? Failure::PortTaken : Failure::PortUnknown,
          owner.error().message);
    }
    if (*owner == FrontendOwner::Backend && accepts_connections(task.frontend, kProbeInterval)) {
      return {};
    }
    // The deadline is tested after the attempt, so even a wait of zero gets one try.
    if (Clock::now() >= give_up_at) {
      // Rounded up for the message: a wait of 1500 ms reads as 2 s, the default 30000 ms as 30 s.
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(task.frontend_wait).count();
      return failure(Failure::NoAnswer, "the sidecar did not take connections on port " + port +
                                            " within " + std::to_string(seconds) + " s");
    }
    runtime::sleep(kProbeInterval);
  }
}

// Waits until the dev server takes connections.
Result<void> wait_for_dev_server(const StartupTask& task, const Url& server) {
  const auto give_up_at = Clock::now() + task.frontend_wait;
  // Unlike the backend's port, the dev server's is not checked for its owner; an accepted
  // connection is enough.
  while (!accepts_connections(server, kProbeInterval)) {
    if (Clock::now() >= give_up_at) {
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(task.frontend_wait).count();
      return failure(Failure::NoAnswer, "the dev server at " + server.href() +
                                            " took no connections within " +
                                            std::to_string(seconds) + " s");
    }
    runtime::sleep(kProbeInterval);
  }
  return {};
}

Result<void> load_main_page(const StartupTask& task, const std::string& source) {
  if (auto reloaded = task.main->reload(); !reloaded) {
    return std::unexpected(fatal("failed to reload the main page", reloaded.error()));
  }
  log::note(log::Level::Info, "the main page loads from " + source);
  return {};
}

Result<void> reveal(const StartupTask& task) {
  using Step = Result<void> (*)(host::Window&, host::Window&);
  // The main window is shown before the splash closes, so the shell is not left without a window
  // in between. The steps run in this order and the first failure skips the rest.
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

// The dev mode without a backend: the main page comes from the dev server alone.
Result<void> run_without_backend(const StartupTask& task) {
  TRY(wait_for_dev_server(task, *task.dev_server));
  TRY(load_main_page(task, "the dev server " + task.dev_server->href() + " (no backend)"));
  if (!task.reveal) return {};
  return reveal(task);
}

}  // namespace

Result<void> run_startup_task(StartupTask task) {
  // Both conditions are needed, because `run_without_backend` dereferences `dev_server`.
  if (!task.start_backend && task.dev_server) return run_without_backend(task);
  // The command was made by the caller; its error travels inside the task and is reported only
  // here, as CannotStart.
  if (!task.backend) {
    return failure(Failure::CannotStart, "failed to create `" + task.backend_name +
                                             "` binary command: " + task.backend.error().message);
  }
  auto started = Backend::start(*task.backend, std::move(task.on_stopped));
  if (!started) {
    return failure(Failure::CannotStart, "Failed to spawn sidecar: " + started.error().message);
  }
  const std::shared_ptr<Backend> backend = std::move(*started);
  // Handed over before any waiting, so the owner can reach the backend and its last lines even if
  // a later step fails.
  if (task.on_started) task.on_started(backend);

  say("Waiting for sidecar to be ready...");
  backend->wait_for_sign_of_life();
  say("Sidecar is ready!");
  // The settling pause runs from here, alongside the waits below. If the page is ready after 2 s
  // of the default 3 s, the final sleep lasts 1 s; after 4 s it returns at once.
  const auto reveal_at = Clock::now() + task.settle;

  if (auto written = backend->tell(kNotice); !written) {
    const std::string message =
        "failed to write the initialization notice to the sidecar: " + written.error().message;
    // A failed write may mean that the backend is just ending. Waiting up to kEndWait for that
    // gives the more telling EndedEarly; NoticeFailed is left for a backend that is still running.
    if (const auto end = backend->ended(kEndWait)) {
      return failure(Failure::EndedEarly,
                     message + "; the sidecar had ended with " + describe_end(*end));
    }
    return failure(Failure::NoticeFailed, message);
  }
  // The main page was not asked for while the backend could not answer; it loads, still hidden,
  // as soon as the backend takes connections, which may be a while after its first line.
  TRY(wait_for_frontend(task, *backend));
  // Starts only once the backend serves, and has a full `frontend_wait` of its own.
  if (task.dev_server) TRY(wait_for_dev_server(task, *task.dev_server));
  // Divides the two ways an end is reported: up to here as this start's error, afterwards through
  // `on_stopped`.
  backend->mark_ready();
  const std::string pid = "(pid " + std::to_string(backend->pid()) + ")";
  TRY(load_main_page(task, task.dev_server ? "the dev server " + task.dev_server->href() +
                                                 ", the backend serving " + pid
                                           : "the backend " + pid));
  // A restart is done here: the windows were revealed before, so there is neither a pause nor a
  // reveal.
  if (!task.reveal) return {};
  std::this_thread::sleep_until(reveal_at);
  return reveal(task);
}

StartupSequence::StartupSequence(host::WindowHost& host, const Config& config,
                                 runtime::Runtime& runtime)
    : runtime_(runtime),
      backend_name_(config.backend_name),
      frontend_(config.backend_url),
      dev_server_(config.frontend_url.same_origin(config.backend_url)
                      ? std::nullopt
                      : std::optional(config.frontend_url)),
      start_backend_(config.start_backend) {
  // Once the reveal cannot happen, the last visible window to go takes the shell with it.
  host.add_window_event_listener([watch = watch_](host::Window& window,
                                                  const host::WindowEvent& event,
                                                  host::WindowEventControl&) {
    // `watch` is shared with the sequence, so the listener can read the flag even after the
    // sequence is gone.
    if (!std::holds_alternative<host::Destroyed>(event) || !watch->reveal_lost) return;
    // The window being destroyed is left out of the count, as it may still be listed.
    if (!any_visible(window.host(), &window)) window.host().exit();
  });
}

Result<void> StartupSequence::begin(host::WindowHost& host) {
  auto splash = host.window("splashscreen");
  auto main_window = host.window("main");
  if (!splash || !main_window) {
    return fail("the configured windows `main` and `splashscreen` must exist");
  }
  // The host and both windows must be stored before `start`, because the blocking thread reads
  // them.
  host_ = host.shared_from_this();
  main_ = main_window;
  splash_ = splash;
  start(Phase::Startup);
  return {};
}

Result<void> StartupSequence::check_frontend() const {
  // Copies the pointer and lets go of the guard at the end of the statement, so the port lookup
  // below does not hold up other users of `current_`.
  const std::shared_ptr<Backend> backend = current_.lock()->backend;
  if (!backend || backend->ended()) return fail("no backend runs");
  const FrontendOwner owner = TRY(frontend_owner(frontend_, backend->pid()));
  if (owner == FrontendOwner::Nobody) {
    return fail("nothing listens on port " + std::to_string(frontend_.port()));
  }
  return {};
}

void StartupSequence::start(Phase phase) {
  // Sets the flag and reads its old value under one lock, so of two simultaneous calls only one
  // starts a backend.
  if (std::exchange(current_.lock()->starting, true)) return;
  // `self` keeps the sequence alive until the start is over.
  runtime_.spawn_blocking([self = shared_from_this(), phase] {
    const auto done = self->run(phase);
    self->current_.lock()->starting = false;
    // Once the start is over, so that the failure page's buttons are heard.
    if (!done) self->failed(phase, done.error());
  });
}

Result<void> StartupSequence::run(Phase phase) {
  auto main_window = main_.lock();
  auto splash = splash_.lock();
  // With its windows gone a start has nothing to show and counts as done, without a failure. A
  // restart needs only the main window: the splash is normally closed by then and is not touched
  // when `reveal` is false.
  if (!main_window || (phase == Phase::Startup && !splash)) return {};
  // The end callback holds the sequence weakly: the sequence owns the backend, so a strong pointer
  // in the backend's callback would keep both alive in a cycle.
  std::weak_ptr<StartupSequence> weak = weak_from_this();
  StartupTask task{
      .backend_name = backend_name_,
      .backend = process::Invocation::backend(backend_name_),
      .main = main_window,
      .splash = splash,
      .frontend = frontend_,
      .dev_server = dev_server_,
      .start_backend = start_backend_,
      .reveal = phase == Phase::Startup,
      .on_started =
          [this](std::shared_ptr<Backend> backend) {
            // A plain `this` is enough here, since `run_startup_task` makes this call while
            // `start` still holds `self`.
            current_.lock()->backend = std::move(backend);
          },
      .on_stopped =
          [weak](const process::Terminated& end) {
            if (auto self = weak.lock()) self->stopped(end);
          },
  };
  // A new try can reach the reveal again, so hidden windows must not end the shell while it runs.
  if (phase == Phase::Startup) watch_->reveal_lost = false;
  TRY(run_startup_task(std::move(task)));
  // Removes the restarting notice only after the start succeeded; on failure `failed` puts its own
  // notice there.
  if (phase == Phase::Restart) (void)main_window->hide_overlay();
  return {};
}

void StartupSequence::failed(Phase phase, const Error& error) {
  // The console and the log say what failed, as before; the person sees it on the screen.
  log::report(log::Level::Error, error.message);
  FailureReport report{.failure = Failure::CannotStart,
                       .error = error.message,
                       .end = std::nullopt,
                       .lines = {},
                       .log = log::file()};
  // A failure without a kind comes from a host that no longer takes requests: nothing to show.
  bool shown = false;
  // An error can only be asked about one kind at a time, so the candidates are tried in turn.
  // Stopped is missing because it arrives through `stopped`, not as an error of a start.
  for (const Failure kind : {Failure::CannotStart, Failure::EndedEarly, Failure::NoticeFailed,
                             Failure::PortTaken, Failure::PortUnknown, Failure::NoAnswer}) {
    if (error.is(kind)) {
      report.failure = kind;
      shown = true;
    }
  }
  if (const std::shared_ptr<Backend> backend = current_.lock()->backend) {
    report.end = backend->ended();
    report.lines = backend->last_lines();
  }
  // After the reveal the main window is already in use, so a failed restart leaves `reveal_lost`
  // alone.
  if (phase == Phase::Restart) {
    if (auto main_window = main_.lock(); shown && main_window) {
      (void)main_window->show_overlay(stopped_notice(report), actions());
    }
    return;
  }
  if (auto splash = splash_.lock(); shown && splash) {
    (void)splash->show_overlay(failure_screen(report), actions());
  }
  // A failure ends only the start; the shell keeps running while a window is on screen.
  watch_->reveal_lost = true;
  // The last window may have gone before the flag was set, and then no further Destroyed event
  // would end the shell. This one check covers that case; the listener covers windows that go
  // later. It is invoked on the host because visibility is read on the UI thread.
  if (auto host = host_.lock()) {
    // A loop that has ended already has nothing left to end.
    (void)host->invoke([&host] {
      if (!any_visible(*host, nullptr)) host->exit();
    });
  }
}

void StartupSequence::stopped(const process::Terminated& end) {
  std::vector<std::string> lines;
  if (const std::shared_ptr<Backend> backend = current_.lock()->backend) {
    lines = backend->last_lines();
  }
  // Without a main window there is no place for the notice, and the end is not shown.
  auto main_window = main_.lock();
  if (!main_window) return;
  const FailureReport report{.failure = Failure::Stopped,
                             .error = "the sidecar ended with " + describe_end(end),
                             .end = end,
                             .lines = std::move(lines),
                             .log = log::file()};
  (void)main_window->show_overlay(stopped_notice(report), actions());
}

std::function<void(std::string)> StartupSequence::actions() {
  // Weak, so that an overlay still on a window does not keep the sequence alive; a button pressed
  // after that does nothing.
  return [weak = weak_from_this()](std::string action) {
    if (auto self = weak.lock()) self->act(action);
  };
}

void StartupSequence::act(std::string_view action) {
  auto host = host_.lock();
  if (!host) return;
  // Handled before the check for a running start, so quitting works at any time.
  if (action == kQuit) {
    log::note(log::Level::Info, "the person chose to quit on the failure screen");
    host->exit();
    return;
  }
  {
    // The inner block releases the guard before `start` takes it again. A press during a start is
    // dropped, so it cannot end the backend that is just coming up.
    const auto current = current_.lock();
    if (current->starting) return;
    // A backend that still runs (on a port another program holds, say) makes way for the new one.
    if (current->backend) current->backend->end();
  }
  if (action == kRetry) {
    log::note(log::Level::Info, "the person chose to try the startup again");
    if (auto splash = splash_.lock()) (void)splash->hide_overlay();
    start(Phase::Startup);
  } else if (action == kRestart) {
    log::note(log::Level::Info, "the person chose to start the backend again");
    // Put up before the start begins, so that the notice of a quick failure comes after this one
    // and is not covered by it.
    if (auto main_window = main_.lock())
      (void)main_window->show_overlay(restarting_notice(), actions());
    start(Phase::Restart);
  }
}

}  // namespace tarvuno::app
