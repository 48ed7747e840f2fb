#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "app/config.hpp"
#include "core/result.hpp"
#include "core/url.hpp"
#include "host/window_host.hpp"
#include "process/command.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::app {

// What the startup task works with; the pauses are the product's unless a test shortens them.
struct StartupTask {
  std::string backend_name;
  Result<process::Command> backend;  // the backend's command, made from its name
  std::shared_ptr<host::Window> main;
  std::shared_ptr<host::Window> splash;
  Url frontend;
  std::chrono::milliseconds settle{3000};
  std::chrono::milliseconds retry{1000};
};

// The startup task, on the calling thread: starts the backend, waits for its first sign of life,
// tells it initialisation is complete, has the main page loaded once the backend takes
// connections (waiting for that no longer than the settling pause), and at the end of the pause
// shows the main window, closes the splash, maximizes the main window and gives it its frame.
// The error is the task's fatal message.
Result<void> run_startup_task(StartupTask task);

// The startup sequence of the shell. Made before the host runs: it then watches that a shell
// whose main window can never be revealed does not linger once no window is visible. Its
// `begin` is the startup hook's part: it finds the two windows and starts the task on a blocking
// thread of `runtime`, returning at once.
class StartupSequence {
 public:
  StartupSequence(host::WindowHost& host, const Config& config, runtime::Runtime& runtime);

  Result<void> begin(host::WindowHost& host);

 private:
  struct Watch {
    std::atomic<bool> reveal_lost = false;
  };

  runtime::Runtime& runtime_;
  std::string backend_name_;
  Url frontend_;
  std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
};

}  // namespace tarvuno::app
