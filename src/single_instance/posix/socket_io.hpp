#pragma once

#include <sys/un.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::single_instance::posix {

enum class IoFault { os = 1, closed, stopped };

Result<sockaddr_un> unix_address(const std::string& path);

// Reads exactly `size` bytes. Fails with `IoFault::closed` when the peer closes first and,
// when `wake_fd` is given, with `IoFault::stopped` as soon as it becomes readable.
Result<void> read_exact(int fd, char* data, std::size_t size, int wake_fd = -1);

// Writes every byte; a closed peer is an error, not a SIGPIPE.
Result<void> write_all(int fd, std::string_view bytes);

}  // namespace tarvuno::single_instance::posix
