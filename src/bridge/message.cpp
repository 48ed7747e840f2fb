/*
 * Decodes the messages pages post and judges what a page may reach from its URL and window label.
 * judge_page tries the application's own origin first and then the remote access entries, and its
 * result is a local page, a page with a scope, or a refusal text. The remaining functions word
 * refusals for APIs and modules.
 */
#include "bridge/message.hpp"

#include <algorithm>

namespace tarvuno::bridge {
namespace {

constexpr std::array<std::string_view, 5> kEnvelopeFields = {"cmd", "callback", "error",
                                                             "__hostModule", "__HOST_INVOKE_KEY__"};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

Result<InvokePayload> decode_fields(json::Json value) {
  const json::Fields fields = TRY(json::Fields::of(value, "InvokePayload"));
  InvokePayload message;
  TRY(fields.read({
      json::field("cmd", message.cmd).required(),
      json::field("callback", message.callback).required(),
      json::field("error", message.error).required(),
      json::field("__hostModule", message.module),
      json::field("__HOST_INVOKE_KEY__", message.invoke_key),
  }));
  message.payload = json::Json::object();
  // `value` is this function's own object, so the leftover fields can be moved into the payload
  // without copying.
  for (auto& [name, field] : value.items()) {
    if (std::find(kEnvelopeFields.begin(), kEnvelopeFields.end(), name) == kEnvelopeFields.end()) {
      message.payload[name] = std::move(field);
    }
  }
  return message;
}

}  // namespace

Result<InvokePayload> decode_invoke_payload(std::string_view text) {
  auto value = json::parse(text);
  // A parse error is carried over into `decoded`, so both kinds of failure get their prefix in one
  // place.
  auto decoded = value ? decode_fields(std::move(*value)) : std::unexpected(value.error());
  if (!decoded) return fail("JSON error: " + decoded.error().message);
  return decoded;
}

bool PageStanding::allows_plugin(const std::string& name) const {
  // `local` has to be tested first because a local page has a null scope. A refused page has a
  // null scope too, so the refusal must be handled before asking this.
  return local || contains(scope->plugins, name);
}

PageStanding judge_page(const Url& app_url, const std::vector<RemoteAccess>& remote_access,
                        const std::string& window_label, const std::string& page_url) {
  // A URL that does not parse is neither local nor a match for any domain, so it ends in a
  // refusal.
  const auto parsed = Url::parse(page_url);
  if (parsed && app_url.same_origin(*parsed)) {
    return PageStanding{.local = true, .scope = nullptr, .refusal = {}};
  }
  bool window_matched = false;
  bool domain_matched = false;
  for (const RemoteAccess& entry : remote_access) {
    // Window and domain must match within the same entry; a window from one entry and a domain
    // from another grant nothing.
    const bool window_matches = contains(entry.windows, window_label);
    const bool domain_matches = parsed && entry.domain == parsed->host() &&
                                (!entry.scheme || *entry.scheme == parsed->scheme());
    if (window_matches && domain_matches) {
      // The scope points into `remote_access`, so that vector must outlive the standing and not be
      // changed meanwhile. The first matching entry wins, even if a later one matches too.
      return PageStanding{.local = false, .scope = &entry, .refusal = {}};
    }
    window_matched = window_matched || window_matches;
    domain_matched = domain_matched || domain_matches;
  }

  const std::string links =
      std::string(kRemoteAccessDocs[0]) + " and " + std::string(kRemoteAccessDocs[1]);
  std::string refusal;
  // The text names the side that no entry matched. If one entry matched the window and another the
  // domain, both flags are set and the last branch names both, just as when neither matched.
  if (window_matched && !domain_matched) {
    refusal = "Scope not defined for URL `" + page_url + "`. See " + links;
  } else if (domain_matched && !window_matched) {
    refusal = "Scope not defined for window `" + window_label + "`. See " + links;
  } else {
    refusal = "Scope not defined for window `" + window_label + "` and URL `" + page_url +
              "`. See " + links;
  }
  return PageStanding{.local = false, .scope = nullptr, .refusal = std::move(refusal)};
}

std::string not_allowed(std::string_view api) {
  return "'" + std::string(api) + "' not in the allowlist (" + std::string(kAllowlistDocs) + ")";
}

std::string module_not_enabled(std::string_view module) {
  return "The `" + std::string(module) +
         "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

}  // namespace tarvuno::bridge
