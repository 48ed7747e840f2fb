#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "updater/updater_settings.hpp"

namespace tarvuno::updater {

// The arguments an update installer is started with.
struct InstallerOptions {
  WindowsInstallMode mode = WindowsInstallMode::Passive;
  std::vector<std::string> installer_args;  // extra arguments from the configuration
  std::vector<std::string> shell_args;      // the shell's own, without the program path
};

// The mode's options, "/UPDATE", "/ARGS", the shell's arguments unchanged, the extra arguments.
std::vector<std::string> nsis_arguments(const InstallerOptions& options);

// "/i", the quoted MSI path, the mode's option, "/promptrestart", the extra arguments,
// "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS with the shell's arguments escaped.
std::vector<std::string> msiexec_arguments(const InstallerOptions& options,
                                           std::string_view msi_path);

// One shell argument as it is written inside the quoted LAUNCHAPPARGS property value.
std::string escape_launch_argument(std::string_view argument);

// The parameter text of a program start: the arguments joined with single blanks, unquoted.
std::string join_parameters(const std::vector<std::string>& arguments);

}  // namespace tarvuno::updater
