/*
 * Runs a command to its end and returns its exit status with everything it wrote, as decoded text.
 * Both pipes are drained before the wait, since a child blocked on a full pipe would never exit.
 * Decoding comes last, so a decoding error is returned only after the child has been reaped.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.hpp"
#include "process/decoding.hpp"
#include "process/posix/piped_child.hpp"
#include "process/runner.hpp"

namespace tarvuno::process {

namespace {

struct CapturedBytes {
  std::string output;
  std::string error;
};

// Reads both pipes to their end at once, so a child filling one of them never stalls on it.
Result<CapturedBytes> read_both(const UniqueFd& output, const UniqueFd& error) {
  CapturedBytes captured;
  pollfd pipes[2] = {{output.get(), POLLIN, 0}, {error.get(), POLLIN, 0}};
  std::string* targets[2] = {&captured.output, &captured.error};
  char buffer[65536];
  // A pipe at its end gets descriptor -1, which poll skips, so the loop runs until both are -1.
  while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
    if (::poll(pipes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    for (int index = 0; index < 2; ++index) {
      // Accepts events other than POLLIN: when the last writer closes an empty pipe, poll may
      // report only POLLHUP, and the read then returns 0 to mark the end.
      if (pipes[index].fd < 0 || pipes[index].revents == 0) continue;
      const ssize_t count = ::read(pipes[index].fd, buffer, sizeof buffer);
      if (count > 0) {
        targets[index]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0) {
        pipes[index].fd = -1;
      } else if (errno != EINTR) {
        return std::unexpected(last_os_error());
      }
    }
  }
  return captured;
}

}  // namespace

Result<Output> run_to_completion(const Command& command) {
  Result<PipedChild> child = spawn_piped(command);
  if (!child) return std::unexpected(child.error());
  // Closed at once, so a child that reads its input sees the end instead of waiting forever.
  child->input.close();
  const std::shared_ptr<Process>& process = child->process;

  Result<CapturedBytes> captured = read_both(child->output, child->error);
  // The child may still be running, so it is killed and reaped before the read error is returned.
  if (!captured) {
    (void)process->kill();
    (void)process->wait();
    return std::unexpected(captured.error());
  }
  Result<Terminated> terminated = process->wait();
  if (!terminated) return std::unexpected(terminated.error());

  Result<std::string> stdout_text = decode_output(captured->output, command.encoding);
  if (!stdout_text) return std::unexpected(stdout_text.error());
  Result<std::string> stderr_text = decode_output(captured->error, command.encoding);
  if (!stderr_text) return std::unexpected(stderr_text.error());
  return Output{.code = terminated->code,
                .signal = terminated->signal,
                .stdout_text = std::move(*stdout_text),
                .stderr_text = std::move(*stderr_text)};
}

}  // namespace tarvuno::process
