#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/page_scripts.hpp"
#include "bridge/remote_access.hpp"
#include "core/url.hpp"

namespace tarvuno::host {
class Window;
}

namespace tarvuno::bridge {

// The application's hook for a page that finished its bridge set-up.
using PageLoadHook = std::function<void(host::Window& window, const std::string& url)>;

struct BridgeSettings {
  // Pages on its scheme, host and port are the application's own.
  Url app_url;
  // Remote pages allowed to use the bridge.
  std::vector<RemoteAccess> remote_access;
  // Values written into every page's scripts.
  PageScriptSettings page;
  PageLoadHook on_page_load;
};

}  // namespace tarvuno::bridge
