#pragma once

#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "host/window_config.hpp"

namespace tarvuno::bridge {

inline constexpr std::string_view kDataUrlRefused =
    "data URLs are not supported without the `window-data-url` feature.";
inline constexpr std::string_view kJavascriptUrlRefused =
    "javascript URLs are not supported: a window does not run its URL as a script.";

// A window description as pages give it: every field optional, named in camelCase or in the
// kebab-case forms, fields of other platforms accepted and kept, unknown fields ignored. The
// label must follow the window label rule.
Result<host::WindowConfig> decode_window_config(const json::Json& value);

// A string: an absolute URL (as a web URL parser reads it) is external, anything else a path
// among the application's pages. Data and javascript URLs are refused.
Result<host::WindowUrl> decode_window_url(const json::Json& value);

}  // namespace tarvuno::bridge
