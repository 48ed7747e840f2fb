#include "bridge/listeners.hpp"

#include <algorithm>

namespace tarvuno::bridge {

void PageListeners::add(const std::string& window, std::optional<std::string> label,
                        std::string event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  windows_[window][Key{std::move(label), std::move(event)}].insert(id);
}

void PageListeners::remove(const std::string& window, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return;
  auto& pairs = found->second;
  for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
    if (pair->second.erase(id) == 0) continue;
    if (pair->second.empty()) pairs.erase(pair);
    return;
  }
}

bool PageListeners::has(const std::string& window, const std::optional<std::string>& label,
                        const std::string& event) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  return found != windows_.end() && found->second.contains(Key{label, event});
}

void PageListeners::forget(const std::string& window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

std::uint32_t HostListeners::listen(std::string event, std::optional<std::string> window,
                                    HostListener listener) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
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
      if (entry.event == event && (!entry.window || entry.window == source)) {
        called.emplace_back(entry.id, entry.listener);
      }
    }
  }
  for (const auto& [id, listener] : called) (*listener)(HostEvent{id, payload});
}

}  // namespace tarvuno::bridge
