#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "core/url.hpp"

// A message a page posts, and where the page that sent it stands.
namespace tarvuno::bridge {

// One message a page posted to the bridge.
struct InvokePayload {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::optional<std::string> module;      // `__hostModule`
  std::optional<std::string> invoke_key;  // `__HOST_INVOKE_KEY__`
  json::Json payload;                     // every other field, in the order sent
};

// Fails with "JSON error: " and the parser's or decoder's message.
Result<InvokePayload> decode_invoke_payload(std::string_view text);

// Opens the bridge to pages of another origin shown in the named windows.
struct RemoteAccess {
  std::optional<std::string> scheme;  // any scheme when absent
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  bool enable_modules = false;
};

// Where the page that sent a message stands: one of the application's own pages, a remote page
// that a remote-access entry covers (its scope), or a remote page the bridge refuses.
struct PageStanding {
  bool local = false;
  const RemoteAccess* scope = nullptr;
  std::string refusal;  // set for a remote page without scope

  bool refused() const { return !local && scope == nullptr; }
  bool allows_modules() const { return local || scope->enable_modules; }
  bool allows_plugin(const std::string& name) const;
};

PageStanding judge_page(const Url& app_url, const std::vector<RemoteAccess>& remote_access,
                        const std::string& window_label, const std::string& page_url);

inline constexpr std::string_view kAllowlistDocs = "https://tarvuno.com/docs/config#allowlist";
inline constexpr std::array<std::string_view, 2> kRemoteAccessDocs = {
    "https://tarvuno.com/docs/config#remote-access",
    "https://tarvuno.com/docs/security#remote-pages"};

// The refusal of a command this build leaves out: "'<api>' not in the allowlist (<docs>)".
std::string not_allowed(std::string_view api);

// The refusal of a module this build does not offer.
std::string module_not_enabled(std::string_view module);

}  // namespace tarvuno::bridge
