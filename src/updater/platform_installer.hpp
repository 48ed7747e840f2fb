#pragma once

#include <memory>
#include <string>
#include <vector>

#include "updater/flow_host.hpp"
#include "updater/updater_settings.hpp"

namespace tarvuno::updater {

// The installer of the platform this build is for; `shell_args` are the shell's own
// command-line arguments without the program path.
std::unique_ptr<Installer> make_platform_installer(const UpdaterSettings& settings,
                                                   std::vector<std::string> shell_args);

}  // namespace tarvuno::updater
