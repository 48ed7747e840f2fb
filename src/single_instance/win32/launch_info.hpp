#pragma once

#include <string>

namespace tarvuno::single_instance::win32 {

// The working directory as UTF-8, or empty text when it cannot be read or is not valid UTF-16.
std::string current_directory();

}  // namespace tarvuno::single_instance::win32
