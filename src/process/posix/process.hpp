#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"
#include "process/command.hpp"

namespace tarvuno::process {

// The shared process reference: a started child held through a pidfd, so a kill can never reach
// another process that later got the same pid. One thread may wait while others kill.
class Process {
 public:
  // Takes over the freshly started, not yet reaped child `pid`. If no pidfd can be opened the
  // child is killed and reaped before the error is returned.
  static Result<std::shared_ptr<Process>> adopt(pid_t pid);

  Process(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

  // Waits for the child to end and reaps it. Only one thread may wait, once.
  Result<Terminated> wait();

  // Sends SIGKILL. A child already seen exiting counts as killed.
  Result<void> kill();

 private:
  pid_t pid_;
  UniqueFd pidfd_;
  std::atomic<bool> exited_ = false;
};

}  // namespace tarvuno::process
