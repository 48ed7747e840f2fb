#include "core/os_error.hpp"

#include <windows.h>

#include <string_view>

#include "core/win32/wide.hpp"

namespace tarvuno {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    std::wstring_view message(buffer, length);
    // The system's texts end in a line break.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
      message.remove_suffix(1);
    }
    text = win32::from_wide(message);
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

Error os_error(int code) {
  return Error(os_error_text(code));
}

Error last_os_error() {
  return os_error(static_cast<int>(GetLastError()));
}

}  // namespace tarvuno
