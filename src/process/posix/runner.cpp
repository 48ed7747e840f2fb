#include "process/runner.hpp"

#include "process/posix/child_registry.hpp"
#include "process/posix/event_threads.hpp"
#include "process/posix/pipe.hpp"
#include "process/posix/process.hpp"
#include "process/posix/spawn.hpp"
#include "process/posix/stdin_writer.hpp"

namespace tarvuno::process {

Result<Started> start(const Command& command) {
  Result<Pipe> input = open_pipe();
  if (!input) return std::unexpected(input.error());
  Result<Pipe> output = open_pipe();
  if (!output) return std::unexpected(output.error());
  Result<Pipe> error = open_pipe();
  if (!error) return std::unexpected(error.error());

  const Result<pid_t> pid =
      spawn_process(command, {input->read.get(), output->write.get(), error->write.get()});
  if (!pid) return std::unexpected(pid.error());
  input->read.close();
  output->write.close();
  error->write.close();
  Result<std::shared_ptr<Process>> process = Process::adopt(*pid);
  if (!process) return std::unexpected(process.error());

  register_child(*process);
  auto [events, receiver] = runtime::channel<CommandEvent>(1);
  start_event_threads(*process, std::move(output->read), std::move(error->read), command.encoding,
                      std::move(events));
  return Started{
      std::move(receiver),
      Child(std::move(*process), std::make_unique<StdinWriter>(std::move(input->write)))};
}

void kill_all() {
  kill_registered_children();
}

}  // namespace tarvuno::process
