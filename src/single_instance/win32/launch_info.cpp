#include "single_instance/win32/launch_info.hpp"

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "core/os_error.hpp"
#include "core/win32/wide.hpp"

namespace tarvuno::single_instance::win32 {

std::string current_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return {};
    // A buffer too small is answered with the size it needs, NUL included.
    if (length < path.size()) {
      path.resize(length);
      return tarvuno::win32::from_wide_strict(path).value_or(std::string());
    }
    path.resize(length);
  }
}

Result<std::vector<std::string>> command_line_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::unexpected(last_os_error());
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(tarvuno::win32::from_wide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace tarvuno::single_instance::win32
