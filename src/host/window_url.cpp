/*
 * Turns a window's configured address into the URL to load, returning a parse failure to the
 * caller.
 */
#include "host/window_url.hpp"

namespace tarvuno::host {

Result<Url> resolve_window_url(const Url& app_url, const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::External) return Url::parse(url.value);
  if (url.value == "index.html") return app_url;
  return app_url.join(url.value);
}

}  // namespace tarvuno::host
