/*
 * Builds the installer for the update flows from the settings, the shell's arguments and the
 * platform's launcher, which the returned installer then owns.
 */
#include "updater/platform_installer.hpp"

#include "updater/package_installation.hpp"

namespace tarvuno::updater {

std::unique_ptr<Installer> make_platform_installer(const UpdaterSettings& settings,
                                                   std::vector<std::string> shell_args) {
  return std::make_unique<PackageInstaller>(
      InstallerOptions{.mode = settings.install_mode,
                       .installer_args = settings.installer_args,
                       .shell_args = std::move(shell_args)},
      make_platform_launcher());
}

}  // namespace tarvuno::updater
