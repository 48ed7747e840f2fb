#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::process::win32 {

// One argument as CommandLineToArgvW (and the C runtime) read it back: unchanged when it is not
// empty and holds no blank, tab, line break or quote; otherwise in quotes, with every quote
// escaped and the backslashes before a quote or the closing quote doubled.
std::wstring quote_argument(std::wstring_view argument);

// The command line of a child: the program in quotes (the first word is read without escapes,
// so a quote in it cannot be written), then each argument quoted, separated by blanks. Fails
// when the program holds a quote or any text holds a NUL, which would end the line early.
Result<std::wstring> command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace tarvuno::process::win32
