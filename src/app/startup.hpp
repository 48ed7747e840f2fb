#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/backend.hpp"
#include "app/config.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "core/url.hpp"
#include "host/window_host.hpp"
#include "process/invocation.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::app {

// What one start of the backend works with; the waits are the product's unless a test shortens
// them.
struct StartupTask {
  std::string backend_name;
  Result<process::Invocation> backend;  // the backend's command, made from its name
  std::shared_ptr<host::Window> main;
  std::shared_ptr<host::Window> splash;
  // Where the backend serves the main page: its port is checked to be the backend's own.
  Url frontend;
  // The dev mode's server of the main page, loaded in place of the backend's once it takes
  // connections (and, when a backend starts, once the backend serves).
  std::optional<Url> dev_server;
  // false (the dev mode): no backend starts, and the main window shows as soon as the dev server
  // answers.
  bool start_backend = true;
  // false: a start after the reveal, which only loads the main page again.
  bool reveal = true;
  std::chrono::milliseconds settle{3000};
  // How long the backend has, after its first sign of life, to serve the main page.
  std::chrono::milliseconds frontend_wait{30000};
  // Hears of the backend as soon as it runs.
  std::function<void(std::shared_ptr<Backend>)> on_started;
  // Hears of an end of the backend once it has served the main page.
  Backend::OnEnd on_stopped;
};

// One start of the backend, on the calling thread: starts it, waits for its first sign of life,
// tells it initialisation is complete, waits (no longer than the frontend wait) until the
// frontend's port is the backend's own and takes connections, and then loads the main page. With
// `reveal`, at the end of the settling pause it shows the main window, closes the splash,
// maximizes the main window and gives it its frame. Without `start_backend` it waits for the dev
// server alone and reveals at once. The error is the task's message; one that keeps the main
// page from coming has a kind of Failure.
Result<void> run_startup_task(StartupTask task);

// The startup sequence of the shell, and the backend's life after it. Made before the host runs:
// it then watches that a shell whose main window can never be revealed does not linger once no
// window is visible. Its `begin` is the startup hook's part: it finds the two windows and starts
// the backend on a blocking thread of `runtime`, returning at once. A start that fails shows what
// failed in the splash window, with buttons to try again or to quit; a backend that ends after
// the reveal, unless the shell ended it, gets a notice over the main page with a button to start
// it again.
class StartupSequence : public std::enable_shared_from_this<StartupSequence> {
 public:
  StartupSequence(host::WindowHost& host, const Config& config, runtime::Runtime& runtime);

  Result<void> begin(host::WindowHost& host);

  // Whether the frontend's port is the running backend's own: the bridge's check before a page
  // of the frontend stands as the application's.
  Result<void> check_frontend() const;

 private:
  enum class Phase { Startup, Restart };
  struct Watch {
    std::atomic<bool> reveal_lost = false;
  };

  // Starts the backend on a blocking thread, unless a start is under way; a failure is shown once
  // the start is over.
  void start(Phase phase);
  Result<void> run(Phase phase);
  void failed(Phase phase, const Error& error);
  // The ready backend ended by itself; on its reading thread.
  void stopped(const process::Terminated& end);
  // A button of a failure page; UI thread.
  void act(std::string_view action);
  std::function<void(std::string)> actions();

  runtime::Runtime& runtime_;
  std::string backend_name_;
  Url frontend_;
  std::optional<Url> dev_server_;
  bool start_backend_;
  std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
  std::weak_ptr<host::WindowHost> host_;
  std::weak_ptr<host::Window> main_, splash_;

  struct Current {
    std::shared_ptr<Backend> backend;
    bool starting = false;
  };
  Guarded<Current> current_;
};

}  // namespace tarvuno::app
