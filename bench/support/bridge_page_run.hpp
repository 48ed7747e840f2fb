#pragma once

// One run of the real window host with the real bridge on a benchmark's page: the page is served
// on loopback, opened in one 400x300 window, and does the timing itself; it posts its results
// back as texts the benchmark answers before the bridge would see them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/module.hpp"
#include "host/window.hpp"

namespace tarvuno::bench {

struct BridgePage {
  std::string name;  // the benchmark's, for its error lines, the window's title and its profile
  std::string_view html;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string query;  // the page's URL query, "?" included
};

// Answers a posted text the benchmark knows and returns true; false hands it to the bridge.
using PageAnswer = std::function<bool(host::Window& window, const std::string& text)>;

// Runs `page` until the host's loop ends (an answer calls `window.host().exit()`); false, with
// the reason on standard error, when the page could not be served or the host could not run.
bool run_bridge_page(const BridgePage& page, std::vector<std::unique_ptr<bridge::Module>> modules,
                     PageAnswer answer);

}  // namespace tarvuno::bench
