#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/log.hpp"

namespace tarvuno::host {

// One entry of a page console as the host's console script sends it: the JSON object
// {"kind", "text", "source"}, kind being one of the console's methods "log", "info", "debug",
// "warn" and "error", "uncaught" (an uncaught error) or "rejection" (an unhandled rejection),
// source "url:line:column" or empty.
struct PageConsoleEntry {
  log::Level level;
  std::string line;  // "page <label>: console.warn: <text> (<source>)", and the like
};

// The entry of window `label` that `json` describes; nullopt for anything else.
std::optional<PageConsoleEntry> read_page_console_entry(std::string_view label,
                                                        std::string_view json);

}  // namespace tarvuno::host
