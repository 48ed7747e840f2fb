#pragma once

#include "core/result.hpp"
#include "core/posix/unique_fd.hpp"

namespace tarvuno::process {

// An anonymous pipe whose both ends close on exec, so no other child inherits them.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> open_pipe();

}  // namespace tarvuno::process
