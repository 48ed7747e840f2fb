#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/executable_path.hpp"
#include "process/runner.hpp"
#include "text/encoding.hpp"
#include "updater/file_output.hpp"
#include "updater/installer_launcher.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

// This platform has no installer format for the product: every step up to the start of the
// installer runs as on Windows, and the start itself fails.
class PosixLauncher final : public InstallerLauncher {
 public:
  Result<std::filesystem::path> temporary_directory() override {
    std::error_code code;
    std::filesystem::path directory = std::filesystem::temp_directory_path(code);
    if (code) return std::unexpected(io_error(describe(code)));
    return directory;
  }

  std::optional<std::string> executable_file_name() override {
    const Result<std::filesystem::path>& executable = current_executable();
    if (!executable) return std::nullopt;
    std::string name = executable->filename().string();
    if (name.empty() || !text::is_utf8(name)) return std::nullopt;
    return name;
  }

  std::optional<std::string> system_root() override {
    const char* value = std::getenv("SYSTEMROOT");
    if (value == nullptr || !text::is_utf8(value)) return std::nullopt;
    return std::string(value);
  }

  Result<int> run_task_scheduler(const std::vector<std::string>& arguments) override {
    return run_schtasks("schtasks", arguments);
  }

  Result<std::unique_ptr<FileHold>> move_and_hold(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) override {
    std::error_code code;
    std::filesystem::rename(from, to, code);
    if (code) return std::unexpected(io_error(describe(code)));
    // Files here have no sharing modes: an open descriptor would keep nobody from replacing
    // the file, so there is nothing to hold.
    return std::make_unique<FileHold>();
  }

  Result<void> open(const std::string&, const std::string&) override {
    return std::unexpected(
        io_error("installing update packages is not supported on this platform yet"));
  }

  [[noreturn]] void end_process() override {
    process::release_children();
    _exit(0);
  }
};

}  // namespace

std::unique_ptr<InstallerLauncher> make_platform_launcher() {
  return std::make_unique<PosixLauncher>();
}

}  // namespace tarvuno::updater
