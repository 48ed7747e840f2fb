/*
 * Delivers events to pages by building a script and evaluating it in the chosen windows, and holds
 * the registries of page and host listeners. Events without a source window go out without a look
 * at the page registry, while those with one pass through deliver_from, which picks windows by
 * their registered listeners. The window host arrives through attach, which has to come before any
 * call that reaches windows, because host_ starts out null.
 */
#include "bridge/events.hpp"

#include "bridge/scripts.hpp"
#include "core/fatal.hpp"
#include "host/window.hpp"
#include "text/alphanumeric.hpp"
#include "text/utf8.hpp"

namespace tarvuno::bridge {
namespace {

void require_valid_name(std::string_view event) {
  CHECK(is_valid_event_name(event), kInvalidEventName);
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  // The loop has no step of its own because next_code_point moves `at` past each character it
  // reads; an empty result means the text could not be decoded.
  for (std::size_t at = 0; at < name.size();) {
    const std::optional<char32_t> c = text::next_code_point(name, at);
    if (!c) return false;
    if (*c == '-' || *c == '/' || *c == ':' || *c == '_') continue;
    if (!text::is_alphanumeric(*c)) return false;
  }
  return true;
}

Events::Events(const RunTokens& tokens)
    : emit_function_(tokens.event_emit_function), listeners_object_(tokens.listeners_object) {}

Result<void> Events::emit_to_all(std::string_view event, const json::Json& payload) {
  require_valid_name(event);
  const std::string script = delivery_script(emit_function_, event, std::nullopt, payload);
  for (const auto& window : host_->windows()) {
    if (auto sent = window->eval(script); !sent) return sent;
  }
  return {};
}

Result<void> Events::emit_to_window(std::string_view label, std::string_view event,
                                    const json::Json& payload) {
  require_valid_name(event);
  const auto window = host_->window(label);
  if (!window) return {};
  return window->eval(delivery_script(emit_function_, event, std::nullopt, payload));
}

Result<void> Events::emit_from_window(const host::Window& source, std::string_view event,
                                      const json::Json& payload) {
  return deliver_from(source, event, payload, true);
}

Result<void> Events::deliver_from(const host::Window& source, std::string_view event,
                                  const json::Json& payload, bool include_source) {
  require_valid_name(event);
  const std::string name(event);
  const std::optional<std::string> label = source.label();
  const std::string script = delivery_script(emit_function_, event, label, payload);
  for (const auto& window : host_->windows()) {
    // Compares the window object, not its label, so a different window that carries the same label
    // is still considered.
    if (!include_source && window.get() == &source) continue;
    // Unfiltered listeners and listeners for one label sit under separate keys, so both are looked
    // up. For an event from `main`, a window listening to `main` or to any window gets the script,
    // and one listening only to `side` is skipped.
    if (!page_listeners_.has(window->label(), std::nullopt, name) &&
        !page_listeners_.has(window->label(), label, name)) {
      continue;
    }
    if (auto sent = window->eval(script); !sent) return sent;
  }
  return {};
}

std::uint32_t Events::listen_on_host(std::string event, std::optional<std::string> window,
                                     HostListener listener) {
  require_valid_name(event);
  return host_listeners_.listen(std::move(event), std::move(window), std::move(listener));
}

std::string Events::listen_script(const std::string& event, const std::optional<std::string>& label,
                                  std::uint32_t id, std::uint64_t handler) const {
  // The qualifier is needed: without it the name would find this member and not the free function.
  return bridge::listen_script(listeners_object_, event, label, id, handler);
}

std::string Events::unlisten_script(const std::string& event, std::uint32_t id) const {
  return bridge::unlisten_script(listeners_object_, event, id);
}

void Events::window_created(const host::Window& window) {
  // The labels are read from the host here, so the host must already hold the new window for the
  // list to include it.
  const std::string update = windows_replaced_script(host_->labels());
  const std::string created = delivery_script(emit_function_, "host://window-created", std::nullopt,
                                              {{"label", window.label()}});
  // A window gone in the meantime needs neither.
  for (const auto& other : host_->windows()) (void)other->eval(update);
  // A second pass, so that the new list has been sent to every window before the first one is told
  // about the creation.
  for (const auto& other : host_->windows()) {
    if (other.get() != &window) (void)other->eval(created);
  }
}

void Events::window_destroyed(const host::Window& window) {
  // The page of the destroyed window is gone with it, and a window gone since needs no news.
  (void)deliver_from(window, "host://destroyed", nullptr, false);
  const std::string removal = window_removed_script(window.label());
  for (const auto& other : host_->windows()) {
    if (other.get() != &window) (void)other->eval(removal);
  }
  // The registry is keyed by label, so this has to run before a new window with the same label
  // registers listeners, or those would be wiped as well.
  page_listeners_.forget(window.label());
}

}  // namespace tarvuno::bridge
