/*
 * Tries to start an MSI installation through an existing scheduled task. The task's name and the
 * MSI's new file name both derive from the executable's name. The order is query, move, run: the
 * file stays in place until the task is known to exist, and the task is started only once the MSI
 * lies under the derived name.
 */
#include "updater/skip_uac_task.hpp"

#include <vector>

#include "updater/file_output.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {

std::string skip_uac_task_name(std::string_view executable_name) {
  constexpr std::string_view kSuffix = ".exe";
  std::string product;
  for (std::size_t at = 0; at < executable_name.size();) {
    // The match is case-sensitive and applies anywhere in the name: "app.exe.exe" gives "app",
    // while "App.EXE" stays whole.
    if (executable_name.substr(at).starts_with(kSuffix)) {
      at += kSuffix.size();
    } else {
      product += executable_name[at++];
    }
  }
  return "Update " + product + " - Skip UAC";
}

std::string skip_uac_msi_name(std::string_view executable_name) {
  const std::size_t dot = executable_name.rfind('.');
  // A dot in first place does not start an extension, so ".app" becomes ".app.msi" and not ".msi".
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? executable_name : executable_name.substr(0, dot);
  return std::string(stem) + ".msi";
}

Result<SkipUacAttempt> try_skip_uac_task(const std::filesystem::path& msi,
                                         const std::filesystem::path& temporary_directory,
                                         InstallerLauncher& launcher) {
  SkipUacAttempt attempt{.installer_started = false, .msi = msi, .hold = nullptr};
  const std::optional<std::string> executable = launcher.executable_file_name();
  if (!executable) return attempt;
  const std::string task = skip_uac_task_name(*executable);

  const Result<int> query = launcher.run_task_scheduler({"/QUERY", "/TN", task});
  if (!query || *query != 0) return attempt;

  const std::filesystem::path moved =
      temporary_directory / utf8_path(skip_uac_msi_name(*executable));
  auto hold = launcher.move_and_hold(msi, moved);
  if (!hold) return std::unexpected(io_error("Unable to move update MSI"));
  attempt.msi = moved;
  attempt.hold = std::move(*hold);

  const Result<int> run = launcher.run_task_scheduler({"/RUN", "/TN", task});
  if (!run) return std::unexpected(io_error("failed to start updater task"));
  // A non-zero code is no error here: the attempt returns with the moved path and its hold, so the
  // caller can go on from there.
  attempt.installer_started = *run == 0;
  return attempt;
}

}  // namespace tarvuno::updater
