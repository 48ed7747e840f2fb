#include "core/win32/wide.hpp"

#include <windows.h>

#include <climits>

#include "core/fatal.hpp"

namespace tarvuno::win32 {
namespace {

int checked_length(std::size_t size) {
  CHECK(size <= INT_MAX, "text too long for the Windows API");
  return static_cast<int>(size);
}

std::optional<std::string> convert(std::wstring_view wide, DWORD flags) {
  if (wide.empty()) return std::string();
  const int length = checked_length(wide.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = checked_length(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

std::string from_wide(std::wstring_view wide) {
  return convert(wide, 0).value_or(std::string());
}

std::optional<std::string> from_wide_strict(std::wstring_view wide) {
  return convert(wide, WC_ERR_INVALID_CHARS);
}

}  // namespace tarvuno::win32
