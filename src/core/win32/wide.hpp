#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvuno::win32 {

// UTF-8 to UTF-16 for the wide Windows API; malformed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 from the Windows API to UTF-8; unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view wide);

// The same, but nullopt when the text holds an unpaired surrogate.
std::optional<std::string> from_wide_strict(std::wstring_view wide);

}  // namespace tarvuno::win32
