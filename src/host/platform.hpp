// Seam: the backend interface, free of toolkit types; each UI backend implements it (gtk/).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "host/native_window.hpp"
#include "host/window_event.hpp"
#include "host/window_spec.hpp"

namespace tarvuno::host {

// The texts a web-view host's own script posts about the pointer (a press of the primary button
// alone, a move), for resizing undecorated windows by their edges. They are the host's: posted
// by a page, they reach no page handler.
inline constexpr std::string_view kLeftMouseDownText = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view kMouseMoveText = "__WEBVIEW_MOUSE_MOVE__";

// What a native window reports back to the host, on the UI thread.
struct NativeCallbacks {
  std::function<void(const WindowEvent&, WindowEventControl&)> on_event;
  // A text posted by the page through `window.ipc.postMessage`.
  std::function<void(std::string)> on_message;
};

// A platform backend: the UI thread's event loop and its windows.
class Platform {
 public:
  virtual ~Platform() = default;

  // Called on the thread that becomes the UI thread, before anything else.
  virtual Result<void> init(const HostSettings& settings) = 0;
  // Runs `task` on the UI thread while the loop runs; tasks run in the order they were posted.
  // Any thread. The host uses it only to wake its own task queue.
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_ui_thread() const = 0;

  // `process_partner`: the window named by `shares_process_with` of the new window, or null.
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec,
                                                              NativeCallbacks callbacks,
                                                              NativeWindow* process_partner) = 0;

  // Runs the event loop until `quit`.
  virtual void run() = 0;
  virtual void quit() = 0;
  // After the loop, on the UI thread: lets go of what the backend shares between windows, so
  // nothing of the platform is left for another thread to release.
  virtual void shutdown() {}
};

// The backend this build was made for.
std::unique_ptr<Platform> make_platform();

}  // namespace tarvuno::host
