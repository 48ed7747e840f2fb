#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updater/installer_launcher.hpp"

namespace tarvuno::updater {

// "Update {product} - Skip UAC", product being the executable's file name with every ".exe"
// removed.
std::string skip_uac_task_name(std::string_view executable_name);

// The executable's file name with its extension changed to "msi": where the task expects the
// MSI, in the temporary directory.
std::string skip_uac_msi_name(std::string_view executable_name);

struct SkipUacAttempt {
  bool installer_started = false;  // the task runs the installation; the process is to end
  std::filesystem::path msi;       // where the MSI is now
  std::unique_ptr<FileHold> hold;  // the moved MSI, held open
};

// Looks for the skip-UAC task and runs it on the MSI, moved into `temporary_directory` first.
// When there is no such task, or it ends with a non-zero code, msiexec is to be used on `msi`
// as it is then. Fails when the MSI cannot be moved or the task cannot be started.
Result<SkipUacAttempt> try_skip_uac_task(const std::filesystem::path& msi,
                                         const std::filesystem::path& temporary_directory,
                                         InstallerLauncher& launcher);

}  // namespace tarvuno::updater
