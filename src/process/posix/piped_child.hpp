#pragma once

#include <memory>

#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"
#include "process/command.hpp"
#include "process/posix/process.hpp"

namespace tarvuno::process {

// A started child and the parent's ends of its three pipes.
struct PipedChild {
  std::shared_ptr<Process> process;
  UniqueFd input;   // write end of the child's standard input
  UniqueFd output;  // read end of its standard output
  UniqueFd error;   // read end of its standard error
};

// Opens the three pipes, starts the child on them and keeps only the parent's ends; on failure
// nothing stays open.
Result<PipedChild> spawn_piped(const Command& command);

}  // namespace tarvuno::process
