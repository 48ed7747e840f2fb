// Seam: generic POSIX in posix/; the argument list as started is the system's record (linux/).
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::single_instance::posix {

// The working directory, or empty text when it cannot be read or is not valid UTF-8.
std::string current_directory();

// This process's whole argument list as it was started, executable path first.
Result<std::vector<std::string>> command_line_arguments();

}  // namespace tarvuno::single_instance::posix
