#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/module.hpp"
#include "bridge/modules/shell_policy.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "desktop/open.hpp"

namespace tarvuno::bridge {

namespace shell {

class ChildTable;

// The commands of the Shell module as pages send them, decoded.
struct ExecuteAndReturn {
  ProgramRequest request;
};

struct Execute {
  ProgramRequest request;
  std::uint64_t on_event_fn = 0;  // the page's callback for the child's events
};

struct StdinWrite {
  std::uint32_t pid = 0;
  std::string bytes;
};

struct KillChild {
  std::uint32_t pid = 0;
};

struct Open {
  std::string path;
  std::optional<std::string> with;
};

using ShellCommand = std::variant<ExecuteAndReturn, Execute, StdinWrite, KillChild, Open>;

// Decodes the `message` of a Shell module message. Fields are read in the order the page sent
// them, so the first one that does not decode is the one reported; then the first required
// field that is missing. Fails with the decoding texts of core/json_decode.hpp.
Result<ShellCommand> decode_shell_command(const json::Json& message);

}  // namespace shell

// What the Shell module lets pages run and open.
struct ShellSettings {
  // The programs shipped beside the shell ("bin/tarvuno"); only these are run.
  std::vector<std::string> external_programs;
  ShellScope scope;
  DesktopOpener open = desktop::open;
};

// The Shell module: pages run the allowed programs beside the shell, stream their output, write
// to them and stop them, and open links and mail addresses with the desktop.
class ShellModule final : public Module {
 public:
  explicit ShellModule(ShellSettings settings);
  ~ShellModule() override;

  std::string_view name() const override { return "Shell"; }
  Result<ModuleCommand> decode(const json::Json& message) const override;

 private:
  std::shared_ptr<const ShellSettings> settings_;
  std::shared_ptr<shell::ChildTable> children_;
};

}  // namespace tarvuno::bridge
