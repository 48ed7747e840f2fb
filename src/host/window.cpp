#include "host/window.hpp"

namespace tarvuno::host {

void Window::post(std::function<void()> task) {
  host_.post(std::move(task));
}

Result<void> Window::close() {
  if (!host_.accepting()) return fail(std::string(kHostGone));
  post([self = shared_from_this()] { self->host_.request_close(*self); });
  return {};
}

Result<void> Window::eval(std::string script) {
  if (!open_) return fail(std::string(kWindowGone));
  if (!host_.accepting()) return fail(std::string(kHostGone));
  post([self = shared_from_this(), script = std::move(script)] {
    if (self->native_) self->native_->evaluate_script(script);
  });
  return {};
}

}  // namespace tarvuno::host
