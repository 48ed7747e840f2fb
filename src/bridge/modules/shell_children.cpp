#include "bridge/modules/shell_children.hpp"

#include <utility>

namespace tarvuno::bridge::shell {

std::uint64_t ChildTable::insert(process::Child child) {
  std::shared_ptr<Entry> replaced;
  std::lock_guard lock(mutex_);
  const std::uint32_t pid = child.pid();
  const std::uint64_t serial = next_serial_++;
  auto entry = std::make_shared<Entry>(serial, std::move(child));
  if (auto existing = children_.find(pid); existing != children_.end()) {
    replaced = std::exchange(existing->second, std::move(entry));
  } else {
    children_.emplace(pid, std::move(entry));
  }
  return serial;
}

Result<void> ChildTable::write(std::uint32_t pid, std::string_view bytes) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    const auto found = children_.find(pid);
    if (found == children_.end()) return {};
    entry = found->second;
  }
  std::lock_guard writing(entry->writing);
  return entry->child.write(bytes);
}

Result<void> ChildTable::kill(std::uint32_t pid) {
  std::shared_ptr<Entry> entry;
  std::lock_guard lock(mutex_);
  const auto found = children_.find(pid);
  if (found == children_.end()) return {};
  entry = std::move(found->second);
  children_.erase(found);
  return entry->child.terminate();
}

void ChildTable::remove(std::uint32_t pid, std::uint64_t serial) {
  std::shared_ptr<Entry> removed;
  std::lock_guard lock(mutex_);
  const auto found = children_.find(pid);
  if (found != children_.end() && found->second->serial == serial) {
    removed = std::move(found->second);
    children_.erase(found);
  }
}

}  // namespace tarvuno::bridge::shell
