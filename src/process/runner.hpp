#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/result.hpp"
#include "process/command.hpp"
#include "runtime/channel.hpp"

namespace tarvuno::process {

class Process;      // the platform's shared process reference
class StdinWriter;  // the platform's write end of a child's standard input

// A started child: the shared process reference and the write end of its standard input.
// Dropping the handle closes the child's input; it does not stop the child, which stays
// registered until it exits.
class Child {
 public:
  Child(std::shared_ptr<Process> process, std::unique_ptr<StdinWriter> stdin_writer);
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  std::uint32_t pid() const;

  // Writes every byte, retrying partial and interrupted writes. A write that takes no bytes
  // fails with "failed to write whole buffer"; other failures carry the system's error text.
  Result<void> write(std::string_view bytes);

  // Ends the child (a child already seen exiting counts as killed) and gives up the handle.
  Result<void> kill() &&;

 private:
  std::shared_ptr<Process> process_;
  std::unique_ptr<StdinWriter> stdin_writer_;
};

struct Started {
  runtime::Receiver<CommandEvent> events;
  Child child;
};

// Starts the child with three pipes, registers it and starts its two readers and its waiter.
// The stream carries the output lines, then one `Terminated` (or one `ErrorEvent` if waiting
// failed), then ends. Once `events` is dropped the output is still read, and discarded.
Result<Started> start(const Command& command);

// Runs the child to its end with its input closed and returns its whole decoded output; the
// child is not registered.
Result<Output> run_to_completion(const Command& command);

// Kills every registered child, ignoring individual failures.
void kill_all();

}  // namespace tarvuno::process
