#include "bridge/events.hpp"

#include <cstdio>
#include <cstdlib>

#include "bridge/event_name.hpp"
#include "bridge/script_slots.hpp"
#include "bridge/script_sources.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

void require_valid_name(std::string_view event) {
  if (is_valid_event_name(event)) return;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(kInvalidEventName.size()),
               kInvalidEventName.data());
  std::abort();
}

json::Json label_literal(const std::optional<std::string>& label) {
  return label ? json::Json(*label) : json::Json(nullptr);
}

}  // namespace

Events::Events(const RunTokens& tokens)
    : emit_function_(tokens.event_emit_function), listeners_object_(tokens.listeners_object) {}

void Events::attach(host::WindowHost& host) {
  host_ = &host;
}

std::string Events::delivery_script(std::string_view event,
                                    const std::optional<std::string>& source,
                                    const json::Json& payload) const {
  return fill_slots(bridge_js_deliver, {ScriptSlot::json("EVENT_EMIT_FUNCTION", emit_function_),
                                        ScriptSlot::json("EVENT", std::string(event)),
                                        ScriptSlot::json("WINDOW_LABEL", label_literal(source)),
                                        ScriptSlot::json("PAYLOAD", payload)});
}

Result<void> Events::emit_to_all(std::string_view event, const json::Json& payload) {
  require_valid_name(event);
  const std::string script = delivery_script(event, std::nullopt, payload);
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
  return window->eval(delivery_script(event, std::nullopt, payload));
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
  const std::string script = delivery_script(event, label, payload);
  for (const auto& window : host_->windows()) {
    if (!include_source && window.get() == &source) continue;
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
  return fill_slots(bridge_js_listen, {ScriptSlot::json("LISTENERS_OBJECT", listeners_object_),
                                       ScriptSlot::json("EVENT", event), ScriptSlot::json("ID", id),
                                       ScriptSlot::json("WINDOW_LABEL", label_literal(label)),
                                       ScriptSlot::json("HANDLER", "_" + std::to_string(handler))});
}

std::string Events::unlisten_script(const std::string& event, std::uint32_t id) const {
  return fill_slots(bridge_js_unlisten,
                    {ScriptSlot::json("LISTENERS_OBJECT", listeners_object_),
                     ScriptSlot::json("EVENT", event), ScriptSlot::json("ID", id)});
}

void Events::window_created(const host::Window& window) {
  const std::string update =
      fill_slots(bridge_js_windows_replaced, {ScriptSlot::json("WINDOW_LABELS", host_->labels())});
  const std::string created =
      delivery_script("host://window-created", std::nullopt, {{"label", window.label()}});
  for (const auto& other : host_->windows()) (void)other->eval(update);
  for (const auto& other : host_->windows()) {
    if (other.get() != &window) (void)other->eval(created);
  }
}

void Events::window_destroyed(const host::Window& window) {
  // The page of the destroyed window is gone with it.
  (void)deliver_from(window, "host://destroyed", nullptr, false);
  const std::string removal =
      fill_slots(bridge_js_window_removed, {ScriptSlot::json("WINDOW_LABEL", window.label())});
  for (const auto& other : host_->windows()) {
    if (other.get() != &window) (void)other->eval(removal);
  }
  page_listeners_.forget(window.label());
}

}  // namespace tarvuno::bridge
