#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::updater {

// A path from valid UTF-8 text, whatever the platform's narrow encoding is.
std::filesystem::path utf8_path(std::string_view text);

// A path as UTF-8 text; `Io` when the path holds something that has no UTF-8 form (a lone
// surrogate of a Windows path).
Result<std::string> utf8_text(const std::filesystem::path& path);

}  // namespace tarvuno::updater
