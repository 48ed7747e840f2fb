#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "core/os_error.hpp"
#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "desktop/open.hpp"

namespace tarvuno::desktop {

// Alone, the target is the file the system's shell opens, in quotes. Given to a program it is
// that program's one argument, quoted by the rules programs read their command line with, so a
// quote inside it cannot add arguments.
Result<void> open(const std::string& target, std::optional<OpenWith> program) {
  const std::wstring wide = tarvuno::win32::to_wide(target);
  const std::wstring file =
      program ? tarvuno::win32::to_wide(launch_name(*program)) : L"\"" + wide + L"\"";
  const std::wstring argument = tarvuno::win32::quote_argument(wide);
  const wchar_t* parameters = program ? argument.c_str() : nullptr;
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), parameters, nullptr, SW_SHOW));
  if (started <= 32) return std::unexpected(last_os_error());
  return {};
}

}  // namespace tarvuno::desktop
