#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "process/command.hpp"
#include "process/system.hpp"
#include "runtime/channel.hpp"

namespace tarvuno::process {

// A started child: the shared process reference and the write end of its standard input.
// Dropping the handle closes the child's input; it does not stop the child, which stays
// registered until it exits.
class Child {
 public:
  Child(std::shared_ptr<system::ChildProcess> process, system::PipeEnd input)
      : process_(std::move(process)), input_(std::move(input)) {}

  std::uint32_t pid() const { return process_->pid(); }

  // Writes every byte, retrying partial and interrupted writes. A write that takes no bytes
  // fails with "failed to write whole buffer"; other failures carry the system's error text.
  Result<void> write(std::string_view bytes);

  // Ends the child (a child already seen exiting counts as killed) and gives up the handle.
  Result<void> kill() &&;

  // Ends the child but keeps the handle, so a write under way on another thread is not cut off:
  // it fails once the child is gone.
  Result<void> terminate() const { return process_->kill(); }

 private:
  std::shared_ptr<system::ChildProcess> process_;
  system::PipeEnd input_;
};

struct Started {
  runtime::Receiver<CommandEvent> events;
  Child child;
};

// Starts the child with three pipes, registers it and starts its two readers and its waiter.
// The stream carries the output lines, then one `Terminated` (or one `ErrorEvent` if waiting
// failed), then ends. Once `events` is dropped the output is still read, and discarded. A command
// the program would not receive as it stands (`check_receivable`) is refused before anything
// starts.
Result<Started> start(const Command& command);

// Runs the child to its end with its input closed and returns its whole decoded output; the
// child is not registered. Refuses what `start` refuses.
Result<Output> run_to_completion(const Command& command);

// Kills every registered child, ignoring individual failures.
void kill_all();

// Lets every child started so far go on running once the shell has ended, for an end of the
// process that leaves its children to themselves (the start of an installer). On Windows the
// children's job no longer kills them when its handle closes with the process. On Linux it does
// nothing: a child is bound to the shell by PR_SET_PDEATHSIG from the one spawner thread, which
// cannot be undone from here, and no installer starts there, so that end is never reached.
void release_children();

// Kills every registered child and ends the process at once with `code`, after flushing the
// standard streams: no exit handler runs while other threads may still be at work.
[[noreturn]] void kill_all_and_exit(int code);

}  // namespace tarvuno::process
