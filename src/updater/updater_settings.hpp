#pragma once

#include <string>
#include <vector>

#include "core/semver.hpp"

namespace tarvuno::updater {

// How a Windows installer presents itself; turned into installer options at installation.
enum class WindowsInstallMode { BasicUi, Quiet, Passive };

// The update settings of the configuration record, plus what the flows need of the product.
struct UpdaterSettings {
  bool active = false;
  bool dialog = true;                  // built-in prompt; off selects the page-driven flow
  std::vector<std::string> endpoints;  // URL templates, asked in order
  std::string pubkey;                  // Base64 of the minisign .pub file
  std::string product_name;
  Version current_version;
  WindowsInstallMode install_mode = WindowsInstallMode::Passive;
  std::vector<std::string> installer_args;
};

}  // namespace tarvuno::updater
