#pragma once

#include "core/result.hpp"
#include "core/url.hpp"
#include "host/window_config.hpp"

namespace tarvuno::host {

// The address a window's page is loaded from: "index.html" stands for the application URL
// itself, other application paths are joined to it, external URLs are taken as they are.
Result<Url> resolve_window_url(const Url& app_url, const WindowUrl& url);

}  // namespace tarvuno::host
