#include "host/window.hpp"

namespace tarvuno::host {

Result<void> Window::close() {
  if (!host_->post([self = shared_from_this()] { self->host_->request_close(*self); })) {
    return fail(std::string(kHostGone));
  }
  return {};
}

Result<void> Window::eval(std::string script, std::optional<std::uint64_t> document) {
  if (!open_) return fail(std::string(kWindowGone));
  if (!host_->post([self = shared_from_this(), script = std::move(script), document] {
        if (!self->native_) return;
        if (document && self->native_->document() != *document) return;
        self->native_->evaluate_script(script);
      })) {
    return fail(std::string(kHostGone));
  }
  return {};
}

}  // namespace tarvuno::host
