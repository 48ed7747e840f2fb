/*
 * Starts a child and connects it to the registry, the event threads and the handle that the caller
 * gets.
 */
#include "process/runner.hpp"

#include "process/posix/child_registry.hpp"
#include "process/posix/event_threads.hpp"
#include "process/posix/piped_child.hpp"
#include "process/posix/stdin_writer.hpp"

namespace tarvuno::process {

Result<Started> start(const Command& command) {
  Result<PipedChild> child = spawn_piped(command);
  if (!child) return std::unexpected(child.error());

  // Comes before the threads start: a short-lived child could otherwise be unregistered first and
  // then added, leaving a stale entry behind.
  register_child(child->process);
  auto [events, receiver] = runtime::channel<CommandEvent>(1);
  start_event_threads(child->process, std::move(child->output), std::move(child->error),
                      command.encoding, std::move(events));
  return Started{
      std::move(receiver),
      Child(std::move(child->process), std::make_unique<StdinWriter>(std::move(child->input)))};
}

void kill_all() {
  kill_registered_children();
}

}  // namespace tarvuno::process
