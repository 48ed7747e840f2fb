#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace tarvuno::updater {

// The running program's file; an Io update error when the system cannot tell.
Result<std::filesystem::path> executable_path();

}  // namespace tarvuno::updater
