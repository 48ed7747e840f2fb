#include "updater/installer_file.hpp"

#include <system_error>

#include "updater/file_output.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {

Result<InstallerFile> find_installer(const std::filesystem::path& directory) {
  std::error_code code;
  std::filesystem::directory_iterator entries(directory, code);
  for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::filesystem::path extension = entry.path().extension();
    const bool exe = extension == ".exe";
    if (!exe && extension != ".msi") continue;
    // A directory named like an installer would only be opened in a file browser.
    std::error_code type_code;
    if (!entry.is_regular_file(type_code)) continue;
    return InstallerFile{.kind = exe ? InstallerKind::Nsis : InstallerKind::Msi,
                         .path = entry.path()};
  }
  if (code) return std::unexpected(io_error(describe(code)));
  return std::unexpected(invalid_updater_format_error());
}

}  // namespace tarvuno::updater
