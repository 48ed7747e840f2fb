// Seam: generic POSIX socket I/O in posix/; the peer's credentials and whether it hung up are
// the system's (linux/).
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

// Writes every byte; a closed peer is an error, not a SIGPIPE. On a socket with a send timeout
// (SO_SNDTIMEO), a peer that takes nothing for that long fails it with `IoFault::timed_out`.
Result<void> write_all(int fd, std::string_view bytes);

// The user of the process at the other end of the connection; nullopt with errno set when the
// system does not say.
std::optional<uid_t> peer_uid(int connection);

// Whether the process at the other end has closed its end of the connection.
bool peer_hung_up(int connection);

}  // namespace tarvuno::single_instance::posix
