#pragma once

#include <functional>

#include "core/json_decode.hpp"
#include "core/result.hpp"

namespace tarvuno::host {
class Window;
}

namespace tarvuno::bridge {

// What one `manage` command does to its window, on the UI thread: performs the operation and
// gives the answer (null for commands without one).
using WindowOperation = std::move_only_function<Result<json::Json>(host::Window& window)>;

// Decodes a `WindowManagerCmd`: `type` names the command, `payload` holds its argument. An
// unknown `type` fails with an unknown-variant error naming it.
Result<WindowOperation> decode_window_operation(const json::Json& value);

}  // namespace tarvuno::bridge
