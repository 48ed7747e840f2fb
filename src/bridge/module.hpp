#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "bridge/resolver.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"

namespace tarvuno::host {
class Window;
}

namespace tarvuno::bridge {

class Bridge;

// What a module command runs with: the bridge and the window the message came from.
struct ModuleContext {
  Bridge& bridge;
  std::shared_ptr<host::Window> window;
};

// One decoded module command, ready to run as a task on the runtime. It answers through the
// resolver once, or never where the module says so. A command that waits on the user or a child
// is `blocking` and runs on the runtime's blocking threads.
struct ModuleCommand {
  std::function<void(const ModuleContext& context, Resolver resolver)> run;
  bool blocking = false;
};

// A bridge module: decodes the `message` of a module message into a command. Decoding failures
// carry the decoding texts of core/json_decode.hpp; the bridge turns "unknown variant" texts
// into the refusals pages see.
class Module {
 public:
  virtual ~Module() = default;

  // One of "App", "Window", "Shell", "Event", "Dialog", "Notification".
  virtual std::string_view name() const = 0;
  virtual Result<ModuleCommand> decode(const json::Json& message) const = 0;
};

}  // namespace tarvuno::bridge
