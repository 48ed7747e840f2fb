#pragma once

#include <string>

#include "bridge/module.hpp"

namespace tarvuno::bridge {

// What the App module tells pages about the application.
struct AppInfo {
  std::string name;
  std::string version;
};

// The App module: the application's name and version and the bridge host's version.
class AppModule final : public Module {
 public:
  explicit AppModule(AppInfo info) : info_(std::move(info)) {}

  std::string_view name() const override { return "App"; }
  Result<ModuleCommand> decode(const json::Json& message) const override;

 private:
  AppInfo info_;
};

}  // namespace tarvuno::bridge
