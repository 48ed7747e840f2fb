/*
 * Carries work on a window from any thread to the UI thread and drops it when its target is gone.
 * Both queueing helpers hand the host a task that holds the window through shared_from_this, so a
 * Window must be owned by a shared_ptr. The task looks at the native window and its document only
 * when it runs, since either may change while it waits.
 */
#include "host/window.hpp"

#include <utility>

namespace tarvuno::host {
namespace {

// Calls its function once: with the value given, or with false when dropped uncalled, so a task
// the loop never runs still answers.
class CalledOnce {
 public:
  explicit CalledOnce(std::move_only_function<void(bool)> done) : done_(std::move(done)) {}
  // The exchange leaves the source null, so its destructor calls nothing; a moved-from
  // std::move_only_function is otherwise in an unspecified state.
  CalledOnce(CalledOnce&& other) noexcept : done_(std::exchange(other.done_, nullptr)) {}
  CalledOnce& operator=(CalledOnce&&) = delete;
  ~CalledOnce() { (*this)(false); }

  void operator()(bool ran) {
    // Emptied before the call, so the destructor that follows finds nothing left to call.
    if (auto done = std::exchange(done_, nullptr)) done(ran);
  }

 private:
  std::move_only_function<void(bool)> done_;
};

}  // namespace

Result<void> Window::close() {
  if (!host_->post([self = shared_from_this()] { self->host_->request_close(*self); })) {
    return fail(std::string(kHostGone));
  }
  return {};
}

Result<void> Window::on_document(std::optional<std::uint64_t> document,
                                 std::move_only_function<void(NativeWindow&)> run) {
  // Only an early answer: the window may go right after this, so the task checks native_ again.
  if (!open_) return fail(std::string(kWindowGone));
  if (!host_->post([self = shared_from_this(), run = std::move(run), document]() mutable {
        if (!self->native_) return;
        // Success from on_document means queued, not run: a script meant for a replaced document
        // ends here without an error.
        if (document && self->native_->document() != *document) return;
        run(*self->native_);
      })) {
    return fail(std::string(kHostGone));
  }
  return {};
}

void Window::on_document_then(
    std::optional<std::uint64_t> document,
    std::move_only_function<void(NativeWindow&, std::move_only_function<void()>)> run,
    std::move_only_function<void(bool ran)> done) {
  CalledOnce finished(std::move(done));
  // Leaving here destroys `finished`, which answers false on the calling thread.
  if (!open_) return;
  // The result of post can be ignored: a refused or dropped task destroys `finished`, and that
  // reports false.
  host_->post([self = shared_from_this(), run = std::move(run), document,
               finished = std::move(finished)]() mutable {
    if (!self->native_) return;
    if (document && self->native_->document() != *document) return;
    run(*self->native_, [finished = std::move(finished)]() mutable { finished(true); });
  });
}

Result<void> Window::eval(std::string script, std::optional<std::uint64_t> document) {
  return on_document(document, [script = std::move(script)](NativeWindow& native) {
    native.evaluate_script(script);
  });
}

void Window::eval_then(std::string script, std::optional<std::uint64_t> document,
                       std::move_only_function<void(bool ran)> done) {
  on_document_then(
      document,
      [script = std::move(script)](NativeWindow& native, std::move_only_function<void()> ran) {
        native.evaluate_script_then(script, std::move(ran));
      },
      std::move(done));
}

Result<void> Window::call(PageCall call, std::optional<std::uint64_t> document) {
  return on_document(document, [call = std::move(call)](NativeWindow& native) {
    native.call_function(call, nullptr);
  });
}

void Window::call_then(PageCall call, std::optional<std::uint64_t> document,
                       std::move_only_function<void(bool ran)> done) {
  on_document_then(
      document,
      [call = std::move(call)](NativeWindow& native, std::move_only_function<void()> ran) {
        native.call_function(call, std::move(ran));
      },
      std::move(done));
}

}  // namespace tarvuno::host
