#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace tarvuno::updater {

enum class InstallerKind { Nsis, Msi };

struct InstallerFile {
  InstallerKind kind;
  std::filesystem::path path;
};

// The first regular file of `directory`, in the order the listing returns them, whose extension
// is exactly "exe" (an NSIS installer) or "msi"; case counts. `Io` when the listing fails,
// `InvalidUpdaterFormat` when there is none.
Result<InstallerFile> find_installer(const std::filesystem::path& directory);

}  // namespace tarvuno::updater
