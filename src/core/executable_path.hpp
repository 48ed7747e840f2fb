// Seam: nothing here asks the system; finding the executable is each system's (linux/, win32/).
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno {

// Path of the shell's own executable as found when the process started.
const Result<std::filesystem::path>& current_executable();

// What the platform appends to a program name to make its file name.
#if defined(_WIN32)
inline constexpr std::string_view executable_suffix = ".exe";
#else
inline constexpr std::string_view executable_suffix = "";
#endif

}  // namespace tarvuno
