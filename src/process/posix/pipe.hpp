#pragma once

#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"

namespace tarvuno::process {

// An anonymous pipe whose both ends close on exec, so no other child inherits them.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> open_pipe();

}  // namespace tarvuno::process
