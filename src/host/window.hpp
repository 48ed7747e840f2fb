#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "host/native_window.hpp"
#include "host/window_host.hpp"

namespace tarvuno::host {

// A window of the application, usable from any thread. Operations are queued to the UI thread
// in the order they were asked for; the awaitable ones wait for their result there.
class Window : public std::enable_shared_from_this<Window> {
 public:
  Window(std::shared_ptr<WindowHost> host, std::string label)
      : host_(std::move(host)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  WindowHost& host() const { return *host_; }

  // Runs `operation` with the native window on the UI thread and waits for what it returns.
  // On the UI thread itself it runs at once.
  template <class Operation>
  auto invoke(Operation operation) -> Invoked<std::invoke_result_t<Operation&, NativeWindow&>>;

  Result<void> show() {
    return invoke([](NativeWindow& window) { window.show(); });
  }
  Result<void> hide() {
    return invoke([](NativeWindow& window) { window.hide(); });
  }
  Result<void> maximize() {
    return invoke([](NativeWindow& window) { window.maximize(); });
  }
  Result<void> set_decorations(bool decorations) {
    return invoke([decorations](NativeWindow& window) { window.set_decorations(decorations); });
  }
  Result<std::string> url() {
    return invoke([](NativeWindow& window) { return window.url(); });
  }
  Result<void> reload() {
    return invoke([](NativeWindow& window) { window.reload(); });
  }
  Result<void> set_document_scripts(std::vector<std::string> scripts) {
    return invoke([scripts = std::move(scripts)](NativeWindow& window) {
      window.set_document_scripts(scripts);
    });
  }
  Result<bool> is_visible() {
    return invoke([](NativeWindow& window) { return window.is_visible(); });
  }
  Result<void> show_overlay(std::string html, std::function<void(std::string)> on_post) {
    return invoke(
        [html = std::move(html), on_post = std::move(on_post)](NativeWindow& window) mutable {
          window.show_overlay(html, std::move(on_post));
        });
  }
  Result<void> hide_overlay() {
    return invoke([](NativeWindow& window) { window.hide_overlay(); });
  }

  // Asks the window to close, as its close box does: listeners may cancel the request.
  Result<void> close();

  // Queues `script` for evaluation in the page's top frame without waiting for it. With a
  // `document`, the script runs only if that document is still the one shown.
  Result<void> eval(std::string script, std::optional<std::uint64_t> document = std::nullopt);

  // Like `eval`, and calls `done` exactly once: with true on the UI thread once the page has run
  // the script; with false when the script never reaches the page (the window or the document
  // is gone, or the event loop ended first), which may be at once on the calling thread.
  void eval_then(std::string script, std::optional<std::uint64_t> document,
                 std::move_only_function<void(bool ran)> done);

  // Like `eval` and `eval_then`, for a call of a page function (host/native_window.hpp).
  Result<void> call(PageCall call, std::optional<std::uint64_t> document = std::nullopt);
  void call_then(PageCall call, std::optional<std::uint64_t> document,
                 std::move_only_function<void(bool ran)> done);

  // Whether the window still exists; it never opens again once destroyed.
  bool is_open() const { return open_; }

  // The native window, or null once destroyed. UI thread only.
  NativeWindow* native() const {
    host_->require_ui_thread();
    return native_.get();
  }

 private:
  friend class WindowHost;

  // Queues `run` for the UI thread, to run only if the window and, with a `document`, that
  // document are still there; `on_document_then` also reports to `done` as `eval_then` does.
  Result<void> on_document(std::optional<std::uint64_t> document,
                           std::move_only_function<void(NativeWindow&)> run);
  void on_document_then(
      std::optional<std::uint64_t> document,
      std::move_only_function<void(NativeWindow&, std::move_only_function<void()>)> run,
      std::move_only_function<void(bool ran)> done);

  std::shared_ptr<WindowHost> host_;
  std::string label_;
  std::unique_ptr<NativeWindow> native_;  // touched on the UI thread only
  std::atomic<bool> open_ = true;
};

template <class Operation>
auto Window::invoke(Operation operation)
    -> Invoked<std::invoke_result_t<Operation&, NativeWindow&>> {
  using Value = std::invoke_result_t<Operation&, NativeWindow&>;
  using Outcome = Invoked<Value>;
  if (!open_) return fail(std::string(kWindowGone));
  return host_->invoke([self = shared_from_this(), operation = std::move(operation)]() mutable {
    if (!self->native_) return Outcome(fail(std::string(kWindowGone)));
    if constexpr (std::is_void_v<Value>) {
      operation(*self->native_);
      return Outcome();
    } else {
      return Outcome(operation(*self->native_));
    }
  });
}

}  // namespace tarvuno::host
