/*
 * Holds two registries, each behind its own lock: the listener ids pages registered, and the
 * host's own callbacks. The page registry only records and answers lookups, while the host
 * registry also calls its listeners, after the lock is released.
 */
#include "bridge/listeners.hpp"

#include <algorithm>

namespace tarvuno::bridge {

// The window and pair entries are created on first use. An id already under the pair keeps its
// first document, because emplace does not overwrite.
void PageListeners::add(const std::string& window, std::optional<std::string> label,
                        std::string event, std::uint32_t id, std::uint64_t document) {
  (*windows_.lock())[window][Key{std::move(label), std::move(event)}].emplace(id, document);
}

void PageListeners::remove(const std::string& window, std::uint32_t id) {
  const auto windows = windows_.lock();
  const auto found = windows->find(window);
  if (found == windows->end()) return;
  auto& pairs = found->second;
  for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
    if (pair->second.erase(id) == 0) continue;
    // Dropping the emptied pair lets `has` answer from the pair's presence alone when no document
    // is given. The return must follow, since the erased iterator cannot be advanced.
    if (pair->second.empty()) pairs.erase(pair);
    return;
  }
}

bool PageListeners::has(const std::string& window, const std::optional<std::string>& label,
                        const std::string& event, std::optional<std::uint64_t> document) const {
  const auto windows = windows_.lock();
  const auto found = windows->find(window);
  if (found == windows->end()) return false;
  // The label is matched exactly: an absent one finds only listeners registered without a filter,
  // so a caller interested in both has to ask twice.
  const auto pair = found->second.find(Key{label, event});
  if (pair == found->second.end()) return false;
  return !document || std::ranges::any_of(pair->second, [&](const auto& registered) {
    return registered.second == *document;
  });
}

void PageListeners::forget(const std::string& window) {
  windows_.lock()->erase(window);
}

std::uint32_t HostListeners::listen(std::string event, std::optional<std::string> window,
                                    HostListener listener) {
  const auto table = table_.lock();
  const std::uint32_t id = table->next_id++;
  table->entries.push_back(Entry{id, std::move(event), std::move(window),
                                 std::make_shared<const HostListener>(std::move(listener))});
  return id;
}

void HostListeners::unlisten(std::uint32_t id) {
  // The temporary lock handle lasts until the end of the statement, so the whole erase runs under
  // it.
  std::erase_if(table_.lock()->entries, [id](const Entry& entry) { return entry.id == id; });
}

void HostListeners::trigger(std::string_view event, const std::optional<std::string>& source,
                            const std::optional<std::string>& payload) const {
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const HostListener>>> called;
  {
    const auto table = table_.lock();
    for (const Entry& entry : table->entries) {
      if (entry.event == event && (!entry.window || entry.window == source)) {
        // Copying the shared pointer keeps the listener alive for the call below, even if it is
        // unlistened in between.
        called.emplace_back(entry.id, entry.listener);
      }
    }
  }
  for (const auto& [id, listener] : called) (*listener)(HostEvent{id, payload});
}

}  // namespace tarvuno::bridge
