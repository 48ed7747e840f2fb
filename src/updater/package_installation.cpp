/*
 * Turns package bytes into a running installer and then ends the process. start_installer bundles
 * the options, launcher and temporary directory into one Installation, makes a directory for this
 * run, and branches on the package's leading bytes. A ZIP is unpacked and searched for an
 * installer, while a bare installer is written out as a file. Both ways meet in start, which opens
 * an NSIS program directly and sends an MSI through the skip-UAC task or msiexec. A failed step
 * returns its error to the caller, and the process goes on.
 */
#include "updater/package_installation.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "updater/extraction_directory.hpp"
#include "updater/file_output.hpp"
#include "updater/skip_uac_task.hpp"
#include "updater/update_error.hpp"
#include "updater/zip_extraction.hpp"

namespace tarvuno::updater {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  // The size test comes first, so a package shorter than the prefix is a mismatch and is not read
  // past its end.
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool is_zip(std::span<const std::uint8_t> bytes) {
  // Local file header, empty archive, and the two forms of the spanned-archive marker.
  return starts_with(bytes, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x03, 0x04}) ||
         starts_with(bytes, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x05, 0x06}) ||
         starts_with(bytes, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x07, 0x08}) ||
         starts_with(bytes,
                     std::array<std::uint8_t, 8>{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04});
}

enum class InstallerKind { Nsis, Msi };

struct InstallerFile {
  InstallerKind kind;
  std::filesystem::path path;
};

// The first regular file of `directory`, in the order the listing returns them, whose extension
// is exactly "exe" (an NSIS installer) or "msi"; case counts. `Io` when the listing fails,
// `InvalidUpdaterFormat` when there is none.
Result<InstallerFile> find_installer(const std::filesystem::path& directory) {
  std::error_code code;
  std::filesystem::directory_iterator entries(directory, code);
  // The error code is tested before the iterator is used. A failed increment ends the loop with
  // the code set, which tells it apart from a directory without an installer.
  for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::filesystem::path extension = entry.path().extension();
    const bool exe = extension == ".exe";
    if (!exe && extension != ".msi") continue;
    // A directory named like an installer would only be opened in a file browser.
    std::error_code type_code;
    // An entry whose type cannot be read is skipped as well, and its error stays out of `code`, so
    // the search goes on.
    if (!entry.is_regular_file(type_code)) continue;
    return InstallerFile{.kind = exe ? InstallerKind::Nsis : InstallerKind::Msi,
                         .path = entry.path()};
  }
  if (code) return std::unexpected(io_error(describe(code)));
  return std::unexpected(invalid_updater_format_error());
}

// Holds references to the options and the launcher, so it must not outlive the start_installer
// call that builds it.
struct Installation {
  const InstallerOptions& options;
  InstallerLauncher& launcher;
  std::filesystem::path temporary_directory;
  bool with_elevated_task;
};

// With "C:\Windows" this gives "C:\Windows\System32\msiexec.exe"; without a system root the bare
// name leaves finding the program to the system.
std::string msiexec_program(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

Result<StartedInstaller> start_msi(const Installation& installation,
                                   const std::filesystem::path& msi) {
  // Preset to the MSI where it lies, for a start without the task. An attempt that starts no
  // installer replaces it, and msiexec then gets the attempt's path, as the file may have moved.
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
  // An NSIS start ignores with_elevated_task and returns no hold.
  const std::string program = TRY(utf8_text(installer.path));
  TRY(installation.launcher.open(program, join_parameters(nsis_arguments(installation.options))));
  return StartedInstaller{};
}

Result<void> write_installer(const std::filesystem::path& path,
                             std::span<const std::uint8_t> package) {
  OutputFile file = TRY(OutputFile::create(path, io_error));
  TRY(file.write(std::span(reinterpret_cast<const char*>(package.data()), package.size())));
  // Closing here reports a failed close and has the file closed before the installer is opened
  // from it.
  return file.close();
}

Result<StartedInstaller> start_bare(const Installation& installation,
                                    const InstallerFile& installer,
                                    std::span<const std::uint8_t> package) {
  // The lambda catches the early returns of TRY, so a failed write and a failed start both reach
  // the removal below.
  auto started = [&]() -> Result<StartedInstaller> {
    TRY(write_installer(installer.path, package));
    return start(installation, installer);
  }();
  if (!started) {
    // After a move for the skip-UAC task nothing is left here; the moved MSI stays.
    std::error_code ignored;
    // A failed removal is dropped, so that the caller sees the error that stopped the start.
    std::filesystem::remove(installer.path, ignored);
  }
  return started;
}

}  // namespace

Result<PackageKind> package_kind(std::span<const std::uint8_t> package) {
  if (is_zip(package)) return PackageKind::Zip;
  if (starts_with(package, std::array<std::uint8_t, 2>{0x4D, 0x5A})) return PackageKind::Nsis;
  if (starts_with(package,
                  std::array<std::uint8_t, 8>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
    return PackageKind::Msi;
  }
  return std::unexpected(invalid_updater_format_error());
}

Result<StartedInstaller> start_installer(std::span<const std::uint8_t> package,
                                         bool with_elevated_task, const InstallerOptions& options,
                                         InstallerLauncher& launcher) {
  const Installation installation{.options = options,
                                  .launcher = launcher,
                                  .temporary_directory = TRY(launcher.temporary_directory()),
                                  .with_elevated_task = with_elevated_task};
  // Made before the kind is known, so an unrecognised package leaves an empty directory behind.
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
  // Must stay alive up to end_process: it may hold the moved MSI open, and as no destructors run
  // there, the hold lasts until the process is gone.
  const StartedInstaller started =
      TRY(start_installer(package, with_elevated_task, options_, *launcher_));
  launcher_->end_process();
  std::unreachable();  // the call through the interface does not carry its noreturn
}

std::unique_ptr<Installer> make_platform_installer(const UpdaterSettings& settings,
                                                   std::vector<std::string> shell_args) {
  // The installer takes ownership of the launcher made here.
  return std::make_unique<PackageInstaller>(
      InstallerOptions{.mode = settings.install_mode,
                       .installer_args = settings.installer_args,
                       .shell_args = std::move(shell_args)},
      make_platform_launcher());
}

}  // namespace tarvuno::updater
