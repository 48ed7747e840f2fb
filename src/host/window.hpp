#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "host/native_window.hpp"
#include "runtime/oneshot.hpp"

namespace tarvuno::host {

class WindowHost;

inline constexpr std::string_view kWindowGone = "webview not found: invalid label or it was closed";
inline constexpr std::string_view kHostGone = "failed to send message to the webview";

// A window of the application, usable from any thread. Operations are queued to the UI thread
// in the order they were asked for; the awaitable ones wait for their result there.
class Window : public std::enable_shared_from_this<Window> {
 public:
  Window(WindowHost& host, std::string label) : host_(host), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  WindowHost& host() const { return host_; }

  // Runs `operation` with the native window on the UI thread and waits for what it returns.
  // On the UI thread itself it runs at once.
  template <class Operation>
  auto run(Operation operation) -> Result<std::invoke_result_t<Operation, NativeWindow&>>;

  Result<void> show() {
    return run([](NativeWindow& window) { window.show(); });
  }
  Result<void> hide() {
    return run([](NativeWindow& window) { window.hide(); });
  }
  Result<void> maximize() {
    return run([](NativeWindow& window) { window.maximize(); });
  }
  Result<void> set_decorations(bool decorations) {
    return run([decorations](NativeWindow& window) { window.set_decorations(decorations); });
  }
  Result<std::string> url() {
    return run([](NativeWindow& window) { return window.url(); });
  }
  Result<void> reload() {
    return run([](NativeWindow& window) { window.reload(); });
  }
  Result<bool> is_visible() {
    return run([](NativeWindow& window) { return window.is_visible(); });
  }

  // Asks the window to close, as its close box does: listeners may cancel the request.
  Result<void> close();

  // Queues `script` for evaluation in the page's top frame without waiting for it.
  Result<void> eval(std::string script);

  // Whether the window still exists; it never opens again once destroyed.
  bool is_open() const { return open_; }

  // The native window, or null once destroyed. UI thread only.
  NativeWindow* native() const { return native_.get(); }

 private:
  friend class WindowHost;

  void post(std::function<void()> task);

  WindowHost& host_;
  std::string label_;
  std::unique_ptr<NativeWindow> native_;  // touched on the UI thread only
  std::atomic<bool> open_ = true;
};

}  // namespace tarvuno::host

#include "host/window_host.hpp"

namespace tarvuno::host {

template <class Operation>
auto Window::run(Operation operation) -> Result<std::invoke_result_t<Operation, NativeWindow&>> {
  using Value = std::invoke_result_t<Operation, NativeWindow&>;
  using Outcome = Result<Value>;
  auto perform = [](Window& self, Operation& op) -> Outcome {
    if (!self.native_) return fail(std::string(kWindowGone));
    if constexpr (std::is_void_v<Value>) {
      op(*self.native_);
      return {};
    } else {
      return op(*self.native_);
    }
  };
  if (host_.on_ui_thread()) return perform(*this, operation);

  if (!open_) return fail(std::string(kWindowGone));
  if (!host_.accepting()) return fail(std::string(kHostGone));
  auto [sender, receiver] = runtime::oneshot<Outcome>();
  host_.post([self = shared_from_this(), perform, operation = std::move(operation),
              sender = std::make_shared<runtime::OneshotSender<Outcome>>(
                  std::move(sender))]() mutable { sender->send(perform(*self, operation)); });
  auto outcome = receiver.recv();
  if (!outcome) return fail(std::string(kHostGone));
  return std::move(*outcome);
}

}  // namespace tarvuno::host
