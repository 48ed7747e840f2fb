#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvuno::bridge {

// Opens the bridge to pages of another origin shown in the named windows.
struct RemoteAccess {
  std::optional<std::string> scheme;  // any scheme when absent
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  bool enable_modules = false;
};

}  // namespace tarvuno::bridge
