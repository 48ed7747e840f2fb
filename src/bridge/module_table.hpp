#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/module.hpp"

namespace tarvuno::bridge {

inline constexpr std::array<std::string_view, 6> kModuleNames = {"App",   "Window", "Shell",
                                                                 "Event", "Dialog", "Notification"};

// The modules this build offers, by name. A name of kModuleNames without a module reads to pages
// as a module that is not enabled, like any name outside the list.
class ModuleTable {
 public:
  // `module` must carry one of kModuleNames, once.
  void add(std::unique_ptr<Module> module);

  // Decodes a module payload (`module` and `message`) into the command to run, or the refusal
  // text the page gets.
  Result<ModuleCommand> decode(const json::Json& payload) const;

 private:
  using Modules = std::array<std::unique_ptr<Module>, kModuleNames.size()>;
  Modules modules_;
};

}  // namespace tarvuno::bridge
