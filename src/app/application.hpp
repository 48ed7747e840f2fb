#pragma once

#include <string>
#include <vector>

#include "app/config.hpp"
#include "core/result.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::app {

// The shell of `config` with its windows, on the window host's platform: the bridge and its
// modules, the exit question, the single instance and the configured windows, then the startup
// sequence and the update checks, until the event loop ends. `shell_args` are the shell's own
// arguments without the program path; the tasks of the shell run on `runtime`.
Result<void> run_application(const Config& config, std::vector<std::string> shell_args,
                             runtime::Runtime& runtime);

}  // namespace tarvuno::app
