#pragma once

#include <sys/types.h>

#include "core/result.hpp"
#include "process/command.hpp"

namespace tarvuno::process {

// The descriptors the child gets as its standard input, output and error.
struct ChildStreams {
  int input;
  int output;
  int error;
};

// Starts the program of `command` (searched on PATH when it has no slash) with its arguments,
// environment and working directory. Returns the child's pid or the error of starting it.
Result<pid_t> spawn_process(const Command& command, const ChildStreams& streams);

}  // namespace tarvuno::process
