#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "process/command.hpp"
#include "runtime/channel.hpp"

namespace tarvuno::process {

class Process;  // the platform's shared process reference

// A started child: the shared process reference and the write end of its standard input.
// Dropping the handle closes the child's input; it does not stop the child.
class Child {
 public:
  Child(std::shared_ptr<Process> process, int stdin_fd);
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  std::uint32_t pid() const;

  // Writes every byte, retrying partial and interrupted writes.
  Result<void> write(std::string_view bytes);

  // Ends the child (a child already seen exiting counts as killed) and gives up the handle.
  Result<void> kill() &&;

 private:
  std::shared_ptr<Process> process_;
  int stdin_fd_;
};

struct Started {
  runtime::Receiver<CommandEvent> events;
  Child child;
};

// Starts the child with three pipes, registers it and starts its two readers and its waiter.
Result<Started> start(const Command& command);

// Runs the child to its end with stdin closed and returns its whole decoded output.
Result<Output> run_to_completion(const Command& command);

// Kills every registered child, ignoring individual failures.
void kill_all();

}  // namespace tarvuno::process
