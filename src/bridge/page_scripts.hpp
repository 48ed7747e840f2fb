#pragma once

#include <string>
#include <vector>

#include "bridge/run_tokens.hpp"

namespace tarvuno::bridge {

// What the document-start scripts of every page are built from.
struct PageScriptSettings {
  std::string os_name;
  std::string asset_scheme;
  bool global_api = true;
  bool freeze_prototype = false;
};

// The bridge's document-start scripts of one window, in the order they must run: the
// post-message script, the metadata script and the initialisation script.
std::vector<std::string> page_scripts(const PageScriptSettings& settings, const RunTokens& tokens,
                                      const std::vector<std::string>& window_labels,
                                      const std::string& current_label);

}  // namespace tarvuno::bridge
