#pragma once

#include <memory>

#include "process/posix/process.hpp"

namespace tarvuno::process {

// The process-wide map of running children, by pid. Adding replaces an entry with the same pid.
void register_child(std::shared_ptr<Process> process);

// Removes the entry of `process`; an entry that a newer child with the reused pid has taken
// stays.
void unregister_child(const Process& process);

// Kills every registered child, ignoring individual failures.
void kill_registered_children();

}  // namespace tarvuno::process
