#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "host/platform.hpp"
#include "host/plugin.hpp"
#include "host/window_event.hpp"
#include "host/window_spec.hpp"

namespace tarvuno::host {

class Window;

using WindowEventListener =
    std::function<void(Window& window, const WindowEvent& event, WindowEventControl& control)>;
using MessageHandler = std::function<void(Window& window, std::string message)>;
// Fills in the document scripts of a window about to be created; `labels` holds every open
// window's label and the new one.
using WindowPreparer =
    std::function<void(WindowSpec& spec, const std::vector<std::string>& labels)>;
using StartupHook = std::function<Result<void>(WindowHost& host)>;

// The window host: owns the UI thread's event loop, every window and the hooks that other
// subsystems register. Lives for the whole process.
class WindowHost {
 public:
  WindowHost(HostSettings settings, std::unique_ptr<Platform> platform);
  ~WindowHost();

  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Registration, before `run`.
  void add_plugin(std::shared_ptr<Plugin> plugin);
  void set_startup_hook(StartupHook hook);
  // Listeners are called in the order they were added, each with the same event.
  void add_window_event_listener(WindowEventListener listener);
  void set_message_handler(MessageHandler handler);
  void set_window_preparer(WindowPreparer preparer);

  // On the calling thread, which becomes the UI thread: sets up the platform and the plugins,
  // creates `windows` in order, calls the startup hook, then runs the event loop. Returns when
  // the loop has ended and the plugins have seen the exit; failures before the loop are
  // returned.
  Result<void> run(std::vector<WindowSpec> windows);

  // The one way to hand work to the UI thread; tasks run in the order posted. They run only
  // inside `run`, so a task may refer to the host itself; anything else it touches it must hold.
  void post(std::function<void()> task);
  bool on_ui_thread() const;
  // Stops the process when called off the UI thread: a bug, not a condition to handle.
  void assert_ui_thread() const;
  // Whether the event loop still takes work.
  bool accepting() const { return accepting_; }

  std::shared_ptr<Window> window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  std::vector<std::string> labels() const;
  const std::vector<std::shared_ptr<Plugin>>& plugins() const { return plugins_; }

  // Prepares and creates a window from any thread and waits for it.
  Result<std::shared_ptr<Window>> create_window(WindowSpec spec);

  // Ends the event loop; the exit event follows. Any thread.
  void exit();

 private:
  friend class Window;

  Result<std::shared_ptr<Window>> create_on_ui_thread(WindowSpec spec);
  void dispatch(Window& window, const WindowEvent& event, WindowEventControl& control);
  void request_close(Window& window);
  void forget(Window& window);

  HostSettings settings_;
  std::unique_ptr<Platform> platform_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  StartupHook startup_hook_;
  std::vector<WindowEventListener> event_listeners_;
  MessageHandler message_handler_;
  WindowPreparer preparer_;

  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<Window>> windows_;
  std::atomic<bool> accepting_ = false;
  std::atomic<bool> running_ = false;
};

}  // namespace tarvuno::host
