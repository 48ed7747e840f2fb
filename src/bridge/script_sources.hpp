/*
 * Declares the script templates as text constants in the global namespace, so code inside
 * `tarvuno::bridge` reaches them without a qualifier. The `extern` matters: a namespace-scope
 * constant would otherwise be private to each source file.
 */
#pragma once

#include <string_view>

// The page script templates of js/, embedded at build time.
extern const std::string_view bridge_js_post_message;
extern const std::string_view bridge_js_metadata;
extern const std::string_view bridge_js_init;
extern const std::string_view bridge_js_devtools_hotkey;
extern const std::string_view bridge_js_pattern;
extern const std::string_view bridge_js_ipc;
extern const std::string_view bridge_js_global_api;
extern const std::string_view bridge_js_core;
extern const std::string_view bridge_js_event;
extern const std::string_view bridge_js_listen;
extern const std::string_view bridge_js_unlisten;
extern const std::string_view bridge_js_deliver;
extern const std::string_view bridge_js_windows_replaced;
extern const std::string_view bridge_js_window_removed;
