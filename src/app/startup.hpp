#pragma once

#include "app/config.hpp"
#include "core/result.hpp"
#include "host/window_host.hpp"

namespace tarvuno::app {

// The startup hook: finds the splash and main windows and starts the startup task, which
// launches the backend, waits for its first sign of life, tells it initialisation is complete
// and three seconds later reveals the main window and closes the splash. Returns at once.
Result<void> start_startup_sequence(host::WindowHost& host, const Config& config);

}  // namespace tarvuno::app
