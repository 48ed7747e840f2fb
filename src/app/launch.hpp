// Portable: the launch every entry point (main.cpp, win32/main.cpp) goes through, with its order
// and its texts; an entry point keeps only what its platform has.
#pragma once

#include <functional>
#include <memory>

#include "app/config.hpp"
#include "core/result.hpp"
#include "single_instance/plugin.hpp"

namespace tarvuno::bridge {
class Bridge;
}  // namespace tarvuno::bridge

namespace tarvuno::app {

// Everything the platform's shell does once the configuration is built, from the single-instance
// claim to the end of its event loop.
using ShellRun = std::function<Result<void>(const Config& config)>;

// Builds the configuration, runs `run` with it and ends the process: with 0, or with 1 and
// "invalid application configuration: …" or "error while running the application: …" on
// standard error. The runner's children are killed first.
[[noreturn]] void launch(const ShellRun& run);

// The login's single instance for the shell of `config`: a later launch hands its directory and
// arguments over and ends with 0; the first prints every hand-off it takes and, when it has pages
// (`bridge`), sends it to them as the `single-instance` event.
std::shared_ptr<single_instance::SingleInstancePlugin> single_instance_plugin(
    const Config& config, std::shared_ptr<bridge::Bridge> bridge);

}  // namespace tarvuno::app
