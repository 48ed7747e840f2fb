#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::win32 {

// One argument as CommandLineToArgvW (and the C runtime) read it back: unchanged when it is not
// empty and holds no blank, tab, line break or quote; otherwise in quotes, with every quote
// escaped and the backslashes before a quote or the closing quote doubled.
std::wstring quote_argument(std::wstring_view argument);

// This process's whole argument list in UTF-8, executable first, split from its wide command line
// by the rules of CommandLineToArgvW (`main`'s own arguments are in the ANSI code page).
Result<std::vector<std::string>> command_line_arguments();

}  // namespace tarvuno::win32
