#include "single_instance/win32/launch_info.hpp"

#include <windows.h>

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

}  // namespace tarvuno::single_instance::win32
