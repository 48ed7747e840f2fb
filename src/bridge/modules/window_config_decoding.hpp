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
// kebab-case forms, read in the order sent, fields of other platforms accepted and kept, unknown
// fields ignored.
Result<host::WindowConfig> decode_window_config(const json::Json& value);

// A string: an absolute URL (as a web URL parser reads it) is external, anything else a path
// among the application's pages.
Result<host::WindowUrl> decode_window_url(const json::Json& value);

// What the description of a window about to be made must pass, in this order: its page is not a
// data or javascript URL, and its label follows the window label rule.
Result<void> check_new_window(const host::WindowConfig& config);

}  // namespace tarvuno::bridge
