/*
 * Quotes one argument for a Windows command line, holding back each run of backslashes until what
 * follows shows whether to double it.
 */
#include "desktop/win32/command_line_argument.hpp"

namespace tarvuno::desktop::win32 {

std::wstring command_line_argument(std::wstring_view argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes mean themselves unless a quote follows them.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // A trailing run meets the closing quote: one backslash becomes two.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

}  // namespace tarvuno::desktop::win32
