#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarvuno::bridge {

inline constexpr std::string_view kAllowlistDocs = "https://tarvuno.com/docs/config#allowlist";
inline constexpr std::array<std::string_view, 2> kRemoteAccessDocs = {
    "https://tarvuno.com/docs/config#remote-access",
    "https://tarvuno.com/docs/security#remote-pages"};

// The refusal of a command this build leaves out: "'<api>' not in the allowlist (<docs>)".
std::string not_allowed(std::string_view api);

// The refusal of a module this build does not offer.
std::string module_not_enabled(std::string_view module);

}  // namespace tarvuno::bridge
