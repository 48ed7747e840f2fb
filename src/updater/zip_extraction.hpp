#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.hpp"

namespace tarvuno::updater {

// How much an update archive may unpack to. An installer archive holds a few files; these
// stop a small archive that would fill the temporary folder or write entries without end.
struct ExtractionLimits {
  std::uint64_t max_entries = 10'000;
  std::uint64_t max_total_bytes = std::uint64_t{4} << 30;
};

// Extracts every entry of the ZIP archive into `directory`, in archive order. Every name is
// checked before anything is written: a name that is not UTF-8, or that is absolute, carries a
// drive or a root, or climbs with "..", fails the whole extraction. So are the sizes the archive
// declares: more entries or more bytes in all than `limits` allow, or more bytes than the
// directory's file system has free, fail it too; and an entry that unpacks to more than it
// declared stops it, with nothing past the declared size written. Names ending in "/" or "\"
// are directories; every other entry becomes a regular file (a symbolic-link entry too, holding
// the link's target as text), replacing a file of that name. Failures are `HostApi`.
Result<void> extract_zip(std::span<const std::uint8_t> archive,
                         const std::filesystem::path& directory,
                         const ExtractionLimits& limits = {});

}  // namespace tarvuno::updater
