/*
 * Builds the one string a Windows child gets as its command line, refusing text that it could not
 * carry unchanged.
 */
#include "process/win32/command_line.hpp"

#include <windows.h>

#include "core/os_error.hpp"
#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"

namespace tarvuno::process::win32 {

Result<std::wstring> command_line(std::string_view program, const std::vector<std::string>& args) {
  // The explicit length 2 keeps the NUL in the search set; as a plain C string the literal would
  // end before it.
  if (program.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) {
    return std::unexpected(os_error(ERROR_INVALID_NAME));
  }
  std::wstring line = L"\"" + tarvuno::win32::to_wide(program) + L"\"";
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos)
      return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
    line += L' ';
    line += tarvuno::win32::quote_argument(tarvuno::win32::to_wide(arg));
  }
  return line;
}

}  // namespace tarvuno::process::win32
