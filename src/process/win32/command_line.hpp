#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::process::win32 {

// The command line of a child: the program in quotes (the first word is read without escapes,
// so a quote in it cannot be written), then each argument quoted, separated by blanks. Fails
// when the program holds a quote or any text holds a NUL, which would end the line early.
Result<std::wstring> command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace tarvuno::process::win32
