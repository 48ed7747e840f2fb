/*
 * Builds the JSON messages a page's callback gets for a child's events, and keeps the table of
 * children that can be written to or killed by pid. Inserting a child yields a serial, which goes
 * with the pid to the forwarding loop so that it can take out exactly that entry when the child
 * terminates. The map sits behind one lock, while its entries are shared pointers, so a write can
 * go on after that lock is released.
 */
#include "bridge/modules/shell_children.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace tarvuno::bridge::shell {
namespace {

json::Json optional_number(const std::optional<std::int32_t>& number) {
  return number ? json::Json(*number) : json::Json(nullptr);
}

std::string message(std::string_view event, const json::Json& payload) {
  return R"({"event":")" + std::string(event) + R"(","payload":)" + json::dump(payload) + '}';
}

// The message of an output line, the one made for every line a child prints, is written
// directly rather than through a JSON value.
std::string line_message(std::string_view event, std::string_view line) {
  std::string text;
  // The fixed text and the line's quotes come to 25 characters, so 32 leaves a little room before
  // escapes make the string grow.
  text.reserve(line.size() + event.size() + 32);
  text += R"({"event":")";
  text += event;
  text += R"(","payload":)";
  json::append_string(text, line);
  text += '}';
  return text;
}

}  // namespace

json::Json termination_payload(std::optional<std::int32_t> code,
                               std::optional<std::int32_t> signal) {
  json::Json payload = json::Json::object();
  payload["code"] = optional_number(code);
  payload["signal"] = optional_number(signal);
  return payload;
}

std::string child_event_message(const process::ChildEvent& event) {
  return std::visit(
      [](const auto& item) {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, process::Stdout>) {
          return line_message("Stdout", item.line);
        } else if constexpr (std::is_same_v<Item, process::Stderr>) {
          return line_message("Stderr", item.line);
        } else if constexpr (std::is_same_v<Item, process::ErrorEvent>) {
          return message("Error", item.message);
        } else {
          // A new kind of event without a branch of its own stops the build here.
          static_assert(std::is_same_v<Item, process::Terminated>);
          return message("Terminated", termination_payload(item.code, item.signal));
        }
      },
      event);
}

std::uint64_t ChildTable::insert(process::Child child) {
  // Declared before the lock and so destroyed after it: a replaced child is released once the
  // table is unlocked.
  std::shared_ptr<Entry> replaced;
  auto entries = entries_.lock();
  const std::uint32_t pid = child.pid();
  const std::uint64_t serial = entries->next_serial++;
  auto entry = std::make_shared<Entry>(serial, std::move(child));
  if (auto existing = entries->by_pid.find(pid); existing != entries->by_pid.end()) {
    replaced = std::exchange(existing->second, std::move(entry));
  } else {
    entries->by_pid.emplace(pid, std::move(entry));
  }
  return serial;
}

Result<void> ChildTable::write(std::uint32_t pid, std::string_view bytes) {
  std::shared_ptr<Entry> entry;
  {
    auto entries = entries_.lock();
    const auto found = entries->by_pid.find(pid);
    if (found == entries->by_pid.end()) return {};
    entry = found->second;
  }
  // The table is unlocked by now. The shared pointer keeps the child alive if it is removed
  // meanwhile, and this lock keeps two writes to it from mixing.
  std::lock_guard writing(entry->writing);
  return entry->child.write(bytes);
}

Result<void> ChildTable::kill(std::uint32_t pid) {
  std::shared_ptr<Entry> entry;
  auto entries = entries_.lock();
  const auto found = entries->by_pid.find(pid);
  if (found == entries->by_pid.end()) return {};
  // A second kill of this pid finds nothing and succeeds, even if terminate fails here. The
  // writing lock is not taken, as a stuck write may hold it.
  entry = std::move(found->second);
  entries->by_pid.erase(found);
  return entry->child.terminate();
}

void ChildTable::remove(std::uint32_t pid, std::uint64_t serial) {
  std::shared_ptr<Entry> removed;
  auto entries = entries_.lock();
  const auto found = entries->by_pid.find(pid);
  // If pid 70 was reused, the older child's remove(70, 1) meets an entry with serial 2 and leaves
  // it. After a kill there may be no entry, which is fine too.
  if (found != entries->by_pid.end() && found->second->serial == serial) {
    removed = std::move(found->second);
    entries->by_pid.erase(found);
  }
}

void forward_child_events(runtime::Receiver<process::ChildEvent> events, ChildTable& table,
                          std::uint32_t pid, std::uint64_t serial, CallbackStream& stream) {
  bool listening = true;
  while (std::optional<process::ChildEvent> event = events.recv()) {
    if (std::holds_alternative<process::Terminated>(*event)) table.remove(pid, serial);
    // Leaving the loop once the page is gone would miss a later Terminated event, and the child's
    // entry would stay in the table.
    if (listening) listening = stream.push(child_event_message(*event));
  }
}

}  // namespace tarvuno::bridge::shell
