#pragma once

#include "app/config.hpp"
#include "dialog/message_dialog.hpp"
#include "host/window_host.hpp"

namespace tarvuno::app {

// The question asked before the main window may close: closing stops the running rentals.
dialog::MessageDialog exit_confirmation_dialog(const Config& config);

// The window-event hook: every close request of `main` is cancelled and answered with the
// question, asked from a blocking thread of `runtime`; Yes kills every child and ends the process
// with code 0 at once.
host::WindowEventListener exit_confirmation_hook(const Config& config, runtime::Runtime& runtime);

}  // namespace tarvuno::app
