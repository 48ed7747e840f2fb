#include "process/win32/environment_block.hpp"

#include <windows.h>

#include <cwchar>

#include "core/os_error.hpp"
#include "core/win32/wide.hpp"

namespace tarvuno::process::win32 {
namespace {

// Windows compares variable names ordinally, ignoring case.
struct NameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// The name ends at the first "=" after the first character: the hidden per-drive entries
// ("=C:=C:\dir") have names that begin with one.
std::wstring name_of(const std::wstring& entry) {
  const std::size_t equals = entry.find(L'=', 1);
  return equals == std::wstring::npos ? entry : entry.substr(0, equals);
}

}  // namespace

std::vector<std::wstring> current_environment() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

Result<std::wstring> environment_block(const std::vector<std::wstring>& inherited, bool clear,
                                       const std::map<std::string, std::string>& additions) {
  std::map<std::wstring, std::wstring, NameLess> entries;
  if (!clear) {
    for (const std::wstring& entry : inherited) entries.insert_or_assign(name_of(entry), entry);
  }
  for (const auto& [name, value] : additions) {
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
    }
    const std::wstring wide_name = tarvuno::win32::to_wide(name);
    // Erased first, so the added spelling of the name is the one the child sees.
    entries.erase(wide_name);
    entries.emplace(wide_name, wide_name + L"=" + tarvuno::win32::to_wide(value));
  }
  std::wstring block;
  for (const auto& [name, entry] : entries) {
    block += entry;
    block += L'\0';
  }
  // An empty block still needs both terminating NULs.
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace tarvuno::process::win32
