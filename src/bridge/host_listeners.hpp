#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvuno::bridge {

// What a host-side listener receives: its own id and the event's payload as JSON text, absent
// when the emitter sent none.
struct HostEvent {
  std::uint32_t id = 0;
  std::optional<std::string> data;
};

using HostListener = std::function<void(const HostEvent&)>;

// The host's own listeners for events that pages emit, for the whole application.
class HostListeners {
 public:
  std::uint32_t listen(std::string event, std::optional<std::string> window, HostListener listener);
  void unlisten(std::uint32_t id);
  // Calls every listener of `event` whose window filter is absent or equals `source`, in the
  // order they were added, outside the lock so a listener may listen or unlisten itself.
  void trigger(std::string_view event, const std::optional<std::string>& source,
               const std::optional<std::string>& payload) const;

 private:
  struct Entry {
    std::uint32_t id;
    std::string event;
    std::optional<std::string> window;
    std::shared_ptr<const HostListener> listener;
  };

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint32_t next_id_ = 1;
};

}  // namespace tarvuno::bridge
