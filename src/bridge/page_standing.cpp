/*
 * Decides what a page may use from its address and its window's label. The application's own
 * origin is settled first and needs no entry; any other page needs a single entry that matches
 * both window and domain.
 */
#include "bridge/page_standing.hpp"

#include <algorithm>

#include "bridge/allowlist.hpp"

namespace tarvuno::bridge {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Call only on a standing that is not refused: a refused one has no scope to read.
bool PageStanding::allows_plugin(const std::string& name) const {
  return local || contains(scope->plugins, name);
}

PageStanding judge_page(const Url& app_url, const std::vector<RemoteAccess>& remote_access,
                        const std::string& window_label, const std::string& page_url) {
  // An address that does not parse can be neither local nor match a domain, so it ends in a
  // refusal.
  const auto parsed = Url::parse(page_url);
  if (parsed && app_url.same_origin(*parsed))
    return PageStanding{.local = true, .scope = nullptr, .refusal = {}};

  bool window_matched = false;
  bool domain_matched = false;
  for (const RemoteAccess& entry : remote_access) {
    const bool window_matches = contains(entry.windows, window_label);
    // The whole host is compared, so an entry for `example.com` does not cover `a.example.com`.
    const bool domain_matches = parsed && entry.domain == parsed->host() &&
                                (!entry.scheme || *entry.scheme == parsed->scheme());
    // The first full match decides, even if a later entry allows more. The scope points into
    // `remote_access`, which must outlive the result.
    if (window_matches && domain_matches)
      return PageStanding{.local = false, .scope = &entry, .refusal = {}};
    window_matched = window_matched || window_matches;
    domain_matched = domain_matched || domain_matches;
  }

  const std::string links =
      std::string(kRemoteAccessDocs[0]) + " and " + std::string(kRemoteAccessDocs[1]);
  std::string refusal;
  if (window_matched && !domain_matched) {
    refusal = "Scope not defined for URL `" + page_url + "`. See " + links;
  } else if (domain_matched && !window_matched) {
    refusal = "Scope not defined for window `" + window_label + "`. See " + links;
  } else {
    // Also reached when one entry matches the window and another the domain, as no single entry
    // covers both.
    refusal = "Scope not defined for window `" + window_label + "` and URL `" + page_url +
              "`. See " + links;
  }
  return PageStanding{.local = false, .scope = nullptr, .refusal = std::move(refusal)};
}

}  // namespace tarvuno::bridge
