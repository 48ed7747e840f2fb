#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "updater/flow_application.hpp"
#include "updater/installer_arguments.hpp"
#include "updater/installer_launcher.hpp"
#include "updater/updater_settings.hpp"

namespace tarvuno::updater {

enum class PackageKind { Zip, Nsis, Msi };

// Tells an update package's kind from its first bytes; anything unknown is
// `InvalidUpdaterFormat`.
Result<PackageKind> package_kind(std::span<const std::uint8_t> package);

// An installer is running: the process is to end now. A skip-UAC start keeps its moved MSI held
// until then.
struct StartedInstaller {
  std::unique_ptr<FileHold> hold;
};

// Turns a verified package into a started installer: a new extraction directory in the
// temporary directory, the package's kind, the installer file (extracted from a ZIP or written
// as ".tmp.exe" / ".tmp.msi"), then the NSIS installer or msiexec, for an MSI through the
// skip-UAC task when `with_elevated_task` is set. A bare installer file is removed again when
// this fails; everything else written stays.
Result<StartedInstaller> start_installer(std::span<const std::uint8_t> package,
                                         bool with_elevated_task, const InstallerOptions& options,
                                         InstallerLauncher& launcher);

// The installer of the update flows: ends the process once an installer has started.
class PackageInstaller final : public Installer {
 public:
  PackageInstaller(InstallerOptions options, std::unique_ptr<InstallerLauncher> launcher)
      : options_(std::move(options)), launcher_(std::move(launcher)) {}

  Result<void> install(std::span<const std::uint8_t> package, bool with_elevated_task) override;

 private:
  InstallerOptions options_;
  std::unique_ptr<InstallerLauncher> launcher_;
};

// The installer of the platform this build is for; `shell_args` are the shell's own
// command-line arguments without the program path.
std::unique_ptr<Installer> make_platform_installer(const UpdaterSettings& settings,
                                                   std::vector<std::string> shell_args);

}  // namespace tarvuno::updater
