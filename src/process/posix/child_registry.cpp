/*
 * Keeps started children reachable by pid so that they can be killed together. One mutex guards
 * the map, and each entry shares ownership of its process, so a child stays killable after its
 * caller has dropped the handle.
 */
#include "process/posix/child_registry.hpp"

#include <mutex>
#include <unordered_map>

namespace tarvuno::process {

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<Process>> children;
};

Registry& child_registry() {
  // Never destroyed: waiter threads may still unregister while the process exits.
  static Registry* instance = new Registry;
  return *instance;
}

}  // namespace

void register_child(std::shared_ptr<Process> process) {
  Registry& registry = child_registry();
  const std::uint32_t pid = process->pid();
  std::lock_guard lock(registry.mutex);
  registry.children.insert_or_assign(pid, std::move(process));
}

void unregister_child(const Process& process) {
  Registry& registry = child_registry();
  std::lock_guard lock(registry.mutex);
  const auto entry = registry.children.find(process.pid());
  // Compares the objects, since equal pids do not prove that this is the same child.
  if (entry != registry.children.end() && entry->second.get() == &process) {
    registry.children.erase(entry);
  }
}

void kill_registered_children() {
  Registry& registry = child_registry();
  std::lock_guard lock(registry.mutex);
  // Entries stay in the map here; removing them is left to `unregister_child`.
  for (const auto& [pid, process] : registry.children) (void)process->kill();
}

}  // namespace tarvuno::process
