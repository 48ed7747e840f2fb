#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tarvuno::bridge {

// For every window, the listeners its page registered with the host: the event ids under each
// (window label filter, event name) pair. A pair exists only while it has ids.
class PageListeners {
 public:
  void add(const std::string& window, std::optional<std::string> label, std::string event,
           std::uint32_t id);
  // Removes `id` from the first pair of `window` that holds it.
  void remove(const std::string& window, std::uint32_t id);
  bool has(const std::string& window, const std::optional<std::string>& label,
           const std::string& event) const;
  // The window is gone; a new window with the same label starts empty.
  void forget(const std::string& window);

 private:
  using Key = std::pair<std::optional<std::string>, std::string>;

  mutable std::mutex mutex_;
  std::map<std::string, std::map<Key, std::set<std::uint32_t>>> windows_;
};

}  // namespace tarvuno::bridge
