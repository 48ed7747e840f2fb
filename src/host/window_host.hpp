#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/fatal.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "host/platform.hpp"
#include "host/plugin.hpp"
#include "host/window_event.hpp"
#include "host/window_spec.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::host {

class Window;

inline constexpr std::string_view kWindowGone = "webview not found: invalid label or it was closed";
inline constexpr std::string_view kHostGone = "failed to send message to the webview";

using WindowEventListener =
    std::function<void(Window& window, const WindowEvent& event, WindowEventControl& control)>;
using StartupHook = std::function<Result<void>(WindowHost& host)>;

// The one part of the application that speaks with the pages of every window. The host calls it
// on the UI thread, and for window events before any listener.
class PageHandler {
 public:
  virtual ~PageHandler() = default;

  // Adds the document scripts of a window about to be created; `labels` holds the label of every
  // window open once it is made: the open ones and the new one, or all the configured ones.
  virtual void prepare_window(WindowSpec& spec, const std::vector<std::string>& labels) = 0;
  // A window created while the event loop runs; the configured windows are not announced.
  virtual void window_created(Window& window) = 0;
  // A text the page of `window` posted.
  virtual void handle_message(Window& window, std::string text) = 0;
  virtual void handle_window_event(Window& window, const WindowEvent& event,
                                   WindowEventControl& control) = 0;
};

namespace detail {
template <class T>
struct Flattened {
  using type = Result<T>;
};
template <class T>
struct Flattened<Result<T>> {
  using type = Result<T>;
};
}  // namespace detail

// What `invoke` answers for an operation returning `T`: `Result<T>`, or `T` itself when that is
// already a Result.
template <class T>
using Invoked = typename detail::Flattened<T>::type;

// The window host: owns the UI thread's event loop, every window and the hooks that other
// subsystems register. Shared: a task may hold the host past the end of the loop, when every
// request fails with kHostGone and nothing of the platform is touched any more.
class WindowHost : public std::enable_shared_from_this<WindowHost> {
 public:
  using Task = std::move_only_function<void()>;

  static std::shared_ptr<WindowHost> create(HostSettings settings,
                                            std::unique_ptr<Platform> platform);
  ~WindowHost();

  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Registration, before `run`; registering later is a defect and stops the process.
  void add_plugin(std::shared_ptr<Plugin> plugin);
  void set_startup_hook(StartupHook hook);
  // Listeners are called in the order they were added, each with the same event, after the page
  // handler.
  void add_window_event_listener(WindowEventListener listener);
  void set_page_handler(std::weak_ptr<PageHandler> handler);

  // On the calling thread, which becomes the UI thread: sets up the platform and the plugins,
  // creates `windows` in order, calls the startup hook, then runs the event loop. Returns when
  // the loop has ended, the plugins have seen the exit and every window is released; failures
  // before the loop are returned. The windows are prepared and listed in their order, and the
  // hook finds them all; natively, the visible ones are made first and handed to the display
  // before the hidden ones are made, so the screen shows them without waiting for the others.
  Result<void> run(std::vector<WindowSpec> windows);

  // The one way to hand work to the UI thread: tasks run in the order posted, only while the
  // loop runs (those posted before it wait for it). Once the loop has ended a task is dropped
  // at once, like any still queued then; false when dropped. A task may refer to the host.
  bool post(Task task);

  // Runs `operation` on the UI thread and waits for its value (as `await` does: never on a pool
  // worker); on the UI thread itself it runs at once. Fails with kHostGone when the loop ends
  // before it ran.
  template <class Operation>
  auto invoke(Operation operation) -> Invoked<std::invoke_result_t<Operation&>>;

  // Starts `start(sender)` on the UI thread for work that answers later through the sender, and
  // waits for the answer. Never on the UI thread, which would wait on itself, nor on a pool
  // worker, which is not there to wait: both are defects that stop the process. Fails with
  // kHostGone when the loop ends first or the work lets go of the sender without answering.
  template <class T, class Start>
  Result<T> await(Start start);

  bool on_ui_thread() const;
  // Stops the process when called off the UI thread: a defect, not a condition to handle.
  void require_ui_thread() const;
  // Whether the event loop still takes work.
  bool accepting() const { return accepting_; }

  std::shared_ptr<Window> window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  std::vector<std::string> labels() const;
  const std::vector<std::shared_ptr<Plugin>>& plugins() const { return plugins_; }

  // Prepares and creates a window from any thread and waits for it; the page handler hears of
  // it once it exists.
  Result<std::shared_ptr<Window>> create_window(WindowSpec spec);

  // Ends the event loop; the exit event follows. Any thread.
  void exit();

 private:
  friend class Window;

  WindowHost(HostSettings settings, std::unique_ptr<Platform> platform);

  Result<std::shared_ptr<Window>> create_on_ui_thread(WindowSpec spec);
  Result<void> create_configured(std::vector<WindowSpec> specs);
  // Makes the native window of `window` from its prepared spec; `partner` is the window whose
  // page process it shares, if that one is made already.
  Result<void> make_native(Window& window, const WindowSpec& spec, const Window* partner);
  void dispatch(Window& window, const WindowEvent& event, WindowEventControl& control);
  void request_close(Window& window);
  void forget(Window& window);
  void drain();
  // Ends the queue, runs the exit of the plugins and releases every window.
  void finish();
  void require_not_started() const;

  HostSettings settings_;
  std::unique_ptr<Platform> platform_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  StartupHook startup_hook_;
  std::vector<WindowEventListener> event_listeners_;
  std::weak_ptr<PageHandler> page_handler_;
  bool started_ = false;

  Guarded<std::vector<std::shared_ptr<Window>>> windows_;

  // The tasks posted for the UI thread; closed once the loop has ended.
  struct Queue {
    std::deque<Task> tasks;
    bool closed = false;
    bool drain_scheduled = false;
  };
  Guarded<Queue> queue_;

  std::atomic<bool> accepting_ = false;
  std::atomic<bool> running_ = false;
};

template <class Operation>
auto WindowHost::invoke(Operation operation) -> Invoked<std::invoke_result_t<Operation&>> {
  using Value = std::invoke_result_t<Operation&>;
  using Outcome = Invoked<Value>;
  auto perform = [](Operation& op) -> Outcome {
    if constexpr (std::is_void_v<Value>) {
      op();
      return {};
    } else {
      return op();
    }
  };
  if (on_ui_thread()) return perform(operation);
  Result<Outcome> outcome = await<Outcome>(
      [perform, operation = std::move(operation)](runtime::OneshotSender<Outcome> sender) mutable {
        sender.send(perform(operation));
      });
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(*outcome);
}

template <class T, class Start>
Result<T> WindowHost::await(Start start) {
  CHECK(!on_ui_thread(), "window host: the UI thread cannot wait for itself");
  CHECK(!runtime::Runtime::on_pool_worker(),
        "window host: a pool worker waits for the UI thread; run the task as blocking work");
  auto [sender, receiver] = runtime::oneshot<T>();
  if (!post([start = std::move(start), sender = std::move(sender)]() mutable {
        start(std::move(sender));
      })) {
    return fail(std::string(kHostGone));
  }
  std::optional<T> value = receiver.recv();
  if (!value) return fail(std::string(kHostGone));
  return std::move(*value);
}

}  // namespace tarvuno::host
