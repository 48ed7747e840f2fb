// Seam: the interface and the Task Scheduler run are portable; each launcher in posix/, win32/.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::updater {

// Keeps a file open, so that nobody can write, replace or delete it, for as long as it lives.
class FileHold {
 public:
  virtual ~FileHold() = default;
};

// What installing an update needs of the operating system. Texts are UTF-8. Every member may be
// called from any thread, also by two installations at once.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;

  // The system's temporary directory. `Io` when it cannot be found.
  virtual Result<std::filesystem::path> temporary_directory() = 0;
  // The file name of the running executable; none when the path or the name cannot be
  // determined or the name is not valid Unicode.
  virtual std::optional<std::string> executable_file_name() = 0;
  // The environment variable SYSTEMROOT; none when it is not set or not valid Unicode.
  virtual std::optional<std::string> system_root() = 0;
  // Runs the Task Scheduler's command-line program with `arguments`, its output captured and
  // nothing shown, and waits for it: its exit code, or an error when it cannot be started.
  virtual Result<int> run_task_scheduler(const std::vector<std::string>& arguments) = 0;
  // Moves the file `from` to `to`, replacing a file there, and holds the moved file open.
  virtual Result<std::unique_ptr<FileHold>> move_and_hold(const std::filesystem::path& from,
                                                          const std::filesystem::path& to) = 0;
  // Starts `program` with the parameter text through the system shell (verb "open", shown).
  // `Io` with the system's last error when it fails.
  virtual Result<void> open(const std::string& program, const std::string& parameters) = 0;
  // Ends the process at once with exit code 0. Nothing of a normal exit runs: no exit handlers,
  // no window closing, and the children of the process runner go on running.
  [[noreturn]] virtual void end_process() = 0;
};

// The launcher of the platform this build is for.
std::unique_ptr<InstallerLauncher> make_platform_launcher();

// For the launchers: runs the Task Scheduler's command-line program `program` (schtasks) through
// the process runner, its output captured and dropped: its exit code (-1 when it ended without
// one), or an error when it cannot be started.
Result<int> run_schtasks(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tarvuno::updater
