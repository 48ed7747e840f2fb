// Seam: posix/ starts children as any POSIX system does; the shell binding and handle: linux/.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "core/result.hpp"

namespace tarvuno::process::system::posix {

// The file descriptor that a handle of a pipe end or a child holds.
inline int fd_of(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// In the child, between the fork and the exec, before anything else: makes the child end when
// the shell does, even when the shell is killed. False when the shell (`parent`) has ended
// already. Only async-signal-safe calls.
bool bind_to_shell(pid_t parent);

// Runs `fork_child` where the binding made in the child holds for as long as the shell runs.
Result<pid_t> fork_bound(const std::function<Result<pid_t>()>& fork_child);

// A handle to the started child `pid`, not reaped yet, that can never reach another process
// which got the same id later; the handle `ChildProcess` holds.
Result<std::intptr_t> open_child_handle(pid_t pid);

}  // namespace tarvuno::process::system::posix
