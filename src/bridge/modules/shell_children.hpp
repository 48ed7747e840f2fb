#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/callback_stream.hpp"
#include "core/guarded.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "process/runner.hpp"
#include "runtime/channel.hpp"

// The children pages started, and how each one's events reach the page that started it.
namespace tarvuno::bridge::shell {

// How a child ended, as pages are told: `code` and `signal`, each a number or null.
json::Json termination_payload(std::optional<std::int32_t> code,
                               std::optional<std::int32_t> signal);

// What the page's callback gets for one event, as compact JSON: `event` ("Stdout", "Stderr",
// "Error", "Terminated") and `payload` (the line, the error text, or the termination payload).
std::string child_event_message(const process::ChildEvent& event);

// The children pages started, by process id, until they terminate or are killed. Only they can
// be written to or killed through the Shell module; the backend the shell starts itself is never
// here.
//
// The table's lock is held for single insertions, look-ups and removals, and while a killed
// child's termination is sent. A write holds only its child's own lock, so a child that does not
// read its input can hold up writes to itself and nothing else, and can still be killed; the
// kill breaks the pipe, which ends the write.
class ChildTable {
 public:
  // Takes `child` in, replacing (and releasing) an entry with the same id. The answer names this
  // entry for `remove`.
  std::uint64_t insert(process::Child child);

  // Writes every byte to the child's input; nothing for an id that is not in the table.
  Result<void> write(std::uint32_t pid, std::string_view bytes);

  // Removes the child and ends it; nothing for an id that is not in the table. Its input closes
  // once a write still under way has returned.
  Result<void> kill(std::uint32_t pid);

  // Removes the entry `serial` of `pid`, leaving a newer child that got the same id.
  void remove(std::uint32_t pid, std::uint64_t serial);

 private:
  struct Entry {
    Entry(std::uint64_t serial, process::Child child) : serial(serial), child(std::move(child)) {}
    const std::uint64_t serial;
    std::mutex writing;
    process::Child child;
  };
  struct Entries {
    std::unordered_map<std::uint32_t, std::shared_ptr<Entry>> by_pid;
    std::uint64_t next_serial = 1;
  };

  Guarded<Entries> entries_;
};

// Hands a child's events to the page in the runner's order until the stream ends; waits while
// the page is behind. A child that terminates leaves the table (its entry `serial`) before the
// page hears of it. Once the page is gone the events are still read, and dropped.
void forward_child_events(runtime::Receiver<process::ChildEvent> events, ChildTable& table,
                          std::uint32_t pid, std::uint64_t serial, CallbackStream& stream);

}  // namespace tarvuno::bridge::shell
