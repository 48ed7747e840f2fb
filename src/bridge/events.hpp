#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/listeners.hpp"
#include "bridge/run_tokens.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"

namespace tarvuno::host {
class Window;
class WindowHost;
}  // namespace tarvuno::host

namespace tarvuno::bridge {

inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr std::string_view kInvalidWindowLabel =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Every character is a Unicode letter or number, or one of `-`, `/`, `:`, `_`; the empty name
// is valid. Event names and window labels share the rule.
bool is_valid_event_name(std::string_view name);
inline bool is_valid_window_label(std::string_view label) {
  return is_valid_event_name(label);
}

// Events between the host and its pages. The host-side names given here are fixed texts of the
// shell: one that breaks the event name rule is a defect and stops the process.
class Events {
 public:
  explicit Events(const RunTokens& tokens);

  void attach(std::shared_ptr<host::WindowHost> host) { host_ = std::move(host); }

  // Every window, with no source window. Stops at the first window that cannot be reached;
  // the windows before it keep the event.
  Result<void> emit_to_all(std::string_view event, const json::Json& payload);
  // Only the window with `label`, with no source window; no such window delivers nothing.
  Result<void> emit_to_window(std::string_view label, std::string_view event,
                              const json::Json& payload);
  // Every window whose page listens to `event` for any window or for `source`, with `source`
  // as the source window.
  Result<void> emit_from_window(const host::Window& source, std::string_view event,
                                const json::Json& payload);

  bool has_page_listener(const std::string& window, const std::optional<std::string>& label,
                         const std::string& event,
                         std::optional<std::uint64_t> document = std::nullopt) const {
    return page_listeners_.has(window, label, event, document);
  }

  std::uint32_t listen_on_host(std::string event, std::optional<std::string> window,
                               HostListener listener);
  void unlisten_on_host(std::uint32_t id) { host_listeners_.unlisten(id); }
  void trigger(std::string_view event, const std::optional<std::string>& source,
               const std::optional<std::string>& payload) const {
    host_listeners_.trigger(event, source, payload);
  }

  PageListeners& page_listeners() { return page_listeners_; }

  // The scripts that add a listener record to a page and take one out again.
  std::string listen_script(const std::string& event, const std::optional<std::string>& label,
                            std::uint32_t id, std::uint64_t handler) const;
  std::string unlisten_script(const std::string& event, std::uint32_t id) const;

  // A window was created while the shell runs: every window gets the new window list, and every
  // other window hears "host://window-created" with the new label.
  void window_created(const host::Window& window);

  // The window `label` is gone: pages that listen hear "host://destroyed" from it, every other
  // window drops it from its window list, and its listener registry is cleared.
  void window_destroyed(const host::Window& window);

 private:
  Result<void> deliver_from(const host::Window& source, std::string_view event,
                            const json::Json& payload, bool include_source);

  const std::string emit_function_;
  const std::string listeners_object_;
  std::shared_ptr<host::WindowHost> host_;
  PageListeners page_listeners_;
  HostListeners host_listeners_;
};

}  // namespace tarvuno::bridge
