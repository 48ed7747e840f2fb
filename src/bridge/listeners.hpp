#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/guarded.hpp"

// Who listens to events: the pages of each window, as the host records them, and the host's own
// listeners for events that pages emit.
namespace tarvuno::bridge {

// For every window, the listeners its pages registered with the host: the event ids under each
// (window label filter, event name) pair, each with the document that registered it. A pair
// exists only while it has ids; a document's ids outlive it until they are removed.
class PageListeners {
 public:
  void add(const std::string& window, std::optional<std::string> label, std::string event,
           std::uint32_t id, std::uint64_t document);
  // Removes `id` from the first pair of `window` that holds it.
  void remove(const std::string& window, std::uint32_t id);
  // With a `document`, only the ids that document registered count.
  bool has(const std::string& window, const std::optional<std::string>& label,
           const std::string& event, std::optional<std::uint64_t> document = std::nullopt) const;
  // The window is gone; a new window with the same label starts empty.
  void forget(const std::string& window);

 private:
  using Key = std::pair<std::optional<std::string>, std::string>;

  using Documents = std::map<std::uint32_t, std::uint64_t>;

  Guarded<std::map<std::string, std::map<Key, Documents>>> windows_;
};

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
  struct Table {
    std::vector<Entry> entries;
    std::uint32_t next_id = 1;
  };

  Guarded<Table> table_;
};

}  // namespace tarvuno::bridge
