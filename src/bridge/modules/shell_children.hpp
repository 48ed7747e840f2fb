#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"
#include "process/runner.hpp"

namespace tarvuno::bridge::shell {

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

  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Entry>> children_;
  std::uint64_t next_serial_ = 1;
};

}  // namespace tarvuno::bridge::shell
