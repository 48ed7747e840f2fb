#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.hpp"

namespace tarvuno::updater {

// Extracts every entry of the ZIP archive into `directory`, in archive order. Every name is
// checked before anything is written: a name that is not UTF-8, or that is absolute, carries a
// drive or a root, or climbs with "..", fails the whole extraction. Names ending in "/" or "\"
// are directories; every other entry becomes a regular file (a symbolic-link entry too, holding
// the link's target as text), replacing a file of that name. Failures are `HostApi`.
Result<void> extract_zip(std::span<const std::uint8_t> archive,
                         const std::filesystem::path& directory);

}  // namespace tarvuno::updater
