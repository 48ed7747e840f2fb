#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/module.hpp"
#include "bridge/modules/shell_scope.hpp"
#include "core/result.hpp"
#include "desktop/open.hpp"

namespace tarvuno::bridge {

namespace shell {
class ChildTable;
}

using DesktopOpener =
    std::function<Result<void>(const std::string& target, std::optional<desktop::OpenWith> with)>;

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
