/*
 * Keeps the host's listeners in one vector behind a mutex. A trigger collects the matching ones
 * under the lock and calls them after releasing it.
 */
#include "bridge/host_listeners.hpp"

#include <algorithm>

namespace tarvuno::bridge {

std::uint32_t HostListeners::listen(std::string event, std::optional<std::string> window,
                                    HostListener listener) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  // Shared ownership lets a running trigger keep a listener alive after unlisten has removed its
  // entry.
  entries_.push_back(Entry{id, std::move(event), std::move(window),
                           std::make_shared<const HostListener>(std::move(listener))});
  return id;
}

void HostListeners::unlisten(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void HostListeners::trigger(std::string_view event, const std::optional<std::string>& source,
                            const std::optional<std::string>& payload) const {
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const HostListener>>> called;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      // A set filter never equals an absent source, so an event without a source reaches
      // unfiltered entries only.
      if (entry.event == event && (!entry.window || entry.window == source)) {
        called.emplace_back(entry.id, entry.listener);
      }
    }
  }
  // Works on the collected list, so a listener added during these calls first hears the next
  // event.
  for (const auto& [id, listener] : called) (*listener)(HostEvent{id, payload});
}

}  // namespace tarvuno::bridge
