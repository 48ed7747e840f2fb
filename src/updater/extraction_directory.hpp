#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace tarvuno::updater {

// ".tmp" followed by 6 random ASCII letters and digits.
Result<std::string> random_directory_name();

using DirectoryNames = std::function<Result<std::string>()>;

// Creates a new directory in `parent` under a name from `next_name`. A name already taken (by a
// directory, a file or a link) is never used: the next name is tried. `Io` when the directory
// cannot be created.
Result<std::filesystem::path> create_extraction_directory(
    const std::filesystem::path& parent, const DirectoryNames& next_name = random_directory_name);

}  // namespace tarvuno::updater
