#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::updater {

// Runs the Task Scheduler's command-line program `program` (schtasks) through the process
// runner, its output captured and dropped: its exit code (-1 when it ended without one), or an
// error when it cannot be started.
Result<int> run_schtasks(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tarvuno::updater
