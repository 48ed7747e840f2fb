#pragma once

#include <string_view>

#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"

namespace tarvuno::process {

// The write end of a child's standard input; dropping it is the child's end of input.
class StdinWriter {
 public:
  explicit StdinWriter(UniqueFd fd) : fd_(std::move(fd)) {}

  // Writes every byte. A child that closed its input gives the EPIPE error, never a SIGPIPE.
  Result<void> write(std::string_view bytes);

 private:
  UniqueFd fd_;
};

}  // namespace tarvuno::process
