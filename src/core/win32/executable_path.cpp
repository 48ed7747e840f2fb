#include "core/executable_path.hpp"

#include <windows.h>

#include <string>

#include "core/os_error.hpp"

namespace tarvuno {

namespace {

Result<std::filesystem::path> read_current_executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(last_os_error());
    // A full buffer means the path may have been cut short.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

// Read during static initialisation, like the other platforms, so the value is the path the
// process was started from.
const Result<std::filesystem::path> startup_executable = read_current_executable();

}  // namespace

const Result<std::filesystem::path>& current_executable() {
  return startup_executable;
}

}  // namespace tarvuno
