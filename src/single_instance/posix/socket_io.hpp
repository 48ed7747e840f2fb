// Seam: generic POSIX socket I/O in posix/; the peer's credentials are the system's (linux/).
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::single_instance::posix {

enum class IoFault { os = 1, closed, stopped, timed_out };

using Deadline = std::chrono::steady_clock::time_point;

Result<sockaddr_un> unix_address(const std::string& path);

// Reads exactly `size` bytes. Fails with `IoFault::closed` when the peer closes first, with
// `IoFault::timed_out` when the bytes have not all come by `deadline` and, when `wake_fd` is
// given, with `IoFault::stopped` as soon as it becomes readable.
Result<void> read_exact(int fd, char* data, std::size_t size, int wake_fd = -1,
                        Deadline deadline = Deadline::max());

// Writes every byte; a closed peer is an error, not a SIGPIPE.
Result<void> write_all(int fd, std::string_view bytes);

// The user of the process at the other end of the connection; nullopt with errno set when the
// system does not say.
std::optional<uid_t> peer_uid(int connection);

}  // namespace tarvuno::single_instance::posix
