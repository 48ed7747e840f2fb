#pragma once

#include <string>
#include <string_view>

namespace tarvuno::desktop::win32 {

// `argument` written for a Windows command line so that the program's CommandLineToArgvW-style
// parsing reads it back as exactly one argument, whatever blanks, quotes and backslashes it
// holds: quoted, each quote escaped by a backslash, and the backslashes before a quote or the
// closing quote doubled.
std::wstring command_line_argument(std::wstring_view argument);

}  // namespace tarvuno::desktop::win32
