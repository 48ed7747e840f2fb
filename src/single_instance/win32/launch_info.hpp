#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::single_instance::win32 {

// The working directory as UTF-8, or empty text when it cannot be read or is not valid UTF-16.
std::string current_directory();

// This process's whole argument list as its command line gives it, executable first, split by
// the rules of CommandLineToArgvW.
Result<std::vector<std::string>> command_line_arguments();

}  // namespace tarvuno::single_instance::win32
