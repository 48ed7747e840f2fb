#pragma once

#include <string>
#include <string_view>

namespace tarvuno::win32 {

// One argument as CommandLineToArgvW (and the C runtime) read it back: unchanged when it is not
// empty and holds no blank, tab, line break or quote; otherwise in quotes, with every quote
// escaped and the backslashes before a quote or the closing quote doubled.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace tarvuno::win32
