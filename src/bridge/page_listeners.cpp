/*
 * Keeps the ids in nested maps, by window and then by pair, so forgetting a window drops all its
 * pairs in one erase. One mutex is held for the whole of each operation, so calls from several
 * threads do not interleave.
 */
#include "bridge/page_listeners.hpp"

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
    // Erasing invalidates `pair`, so the loop must not advance afterwards; the return below
    // ensures that.
    if (pair->second.empty()) pairs.erase(pair);
    return;
  }
}

// The filter is compared exactly: a listener added without a label is not found when asking for
// `main`.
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

}  // namespace tarvuno::bridge
