#pragma once

#include <string>
#include <vector>

#include "bridge/remote_access.hpp"
#include "core/url.hpp"

namespace tarvuno::bridge {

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

}  // namespace tarvuno::bridge
