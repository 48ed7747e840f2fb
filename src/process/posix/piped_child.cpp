/*
 * Starts a child on three fresh pipes and returns its process with the parent's ends. The
 * descriptors have owners from the start, so an early return closes what was opened.
 */
#include "process/posix/piped_child.hpp"

#include "process/posix/pipe.hpp"
#include "process/posix/spawn.hpp"

namespace tarvuno::process {

Result<PipedChild> spawn_piped(const Command& command) {
  Result<Pipe> input = open_pipe();
  if (!input) return std::unexpected(input.error());
  Result<Pipe> output = open_pipe();
  if (!output) return std::unexpected(output.error());
  Result<Pipe> error = open_pipe();
  if (!error) return std::unexpected(error.error());

  const Result<pid_t> pid =
      spawn_process(command, {input->read.get(), output->write.get(), error->write.get()});
  if (!pid) return std::unexpected(pid.error());
  // The child has its own copies by now. If the parent kept a write end, its reads of output or
  // error would never reach the end.
  input->read.close();
  output->write.close();
  error->write.close();
  Result<std::shared_ptr<Process>> process = Process::adopt(*pid);
  if (!process) return std::unexpected(process.error());
  return PipedChild{std::move(*process), std::move(input->write), std::move(output->read),
                    std::move(error->read)};
}

}  // namespace tarvuno::process
