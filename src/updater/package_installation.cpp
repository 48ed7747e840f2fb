#include "updater/package_installation.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "updater/extraction_directory.hpp"
#include "updater/file_output.hpp"
#include "updater/installer_file.hpp"
#include "updater/package_kind.hpp"
#include "updater/skip_uac_task.hpp"
#include "updater/update_error.hpp"
#include "updater/zip_extraction.hpp"

namespace tarvuno::updater {
namespace {

struct Installation {
  const InstallerOptions& options;
  InstallerLauncher& launcher;
  std::filesystem::path temporary_directory;
  bool with_elevated_task;
};

std::string msiexec_program(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

Result<StartedInstaller> start_msi(const Installation& installation,
                                   const std::filesystem::path& msi) {
  SkipUacAttempt attempt{.installer_started = false, .msi = msi, .hold = nullptr};
  if (installation.with_elevated_task) {
    attempt = TRY(try_skip_uac_task(msi, installation.temporary_directory, installation.launcher));
    if (attempt.installer_started) return StartedInstaller{std::move(attempt.hold)};
  }
  const std::string path = TRY(utf8_text(attempt.msi));
  TRY(installation.launcher.open(msiexec_program(installation.launcher.system_root()),
                                 join_parameters(msiexec_arguments(installation.options, path))));
  return StartedInstaller{std::move(attempt.hold)};
}

Result<StartedInstaller> start(const Installation& installation, const InstallerFile& installer) {
  if (installer.kind == InstallerKind::Msi) return start_msi(installation, installer.path);
  const std::string program = TRY(utf8_text(installer.path));
  TRY(installation.launcher.open(program, join_parameters(nsis_arguments(installation.options))));
  return StartedInstaller{};
}

Result<void> write_installer(const std::filesystem::path& path,
                             std::span<const std::uint8_t> package) {
  OutputFile file = TRY(OutputFile::create(path, io_error));
  TRY(file.write(std::span(reinterpret_cast<const char*>(package.data()), package.size())));
  return file.close();
}

Result<StartedInstaller> start_bare(const Installation& installation,
                                    const InstallerFile& installer,
                                    std::span<const std::uint8_t> package) {
  auto started = [&]() -> Result<StartedInstaller> {
    TRY(write_installer(installer.path, package));
    return start(installation, installer);
  }();
  if (!started) {
    // After a move for the skip-UAC task nothing is left here; the moved MSI stays.
    std::error_code ignored;
    std::filesystem::remove(installer.path, ignored);
  }
  return started;
}

}  // namespace

Result<StartedInstaller> start_installer(std::span<const std::uint8_t> package,
                                         bool with_elevated_task, const InstallerOptions& options,
                                         InstallerLauncher& launcher) {
  const Installation installation{.options = options,
                                  .launcher = launcher,
                                  .temporary_directory = TRY(launcher.temporary_directory()),
                                  .with_elevated_task = with_elevated_task};
  const std::filesystem::path directory =
      TRY(create_extraction_directory(installation.temporary_directory));
  switch (TRY(package_kind(package))) {
    case PackageKind::Zip: {
      TRY(extract_zip(package, directory));
      return start(installation, TRY(find_installer(directory)));
    }
    case PackageKind::Nsis:
      return start_bare(installation, {InstallerKind::Nsis, directory / ".tmp.exe"}, package);
    case PackageKind::Msi:
      return start_bare(installation, {InstallerKind::Msi, directory / ".tmp.msi"}, package);
  }
  return std::unexpected(invalid_updater_format_error());
}

Result<void> PackageInstaller::install(std::span<const std::uint8_t> package,
                                       bool with_elevated_task) {
  const StartedInstaller started =
      TRY(start_installer(package, with_elevated_task, options_, *launcher_));
  launcher_->end_process();
  std::unreachable();  // the call through the interface does not carry its noreturn
}

}  // namespace tarvuno::updater
