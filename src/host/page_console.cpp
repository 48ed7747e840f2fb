/*
 * Turns the JSON text of one console entry into a log level and a line of text. The text is
 * parsed, its fields are read, and the kind is looked up in a table that gives both the wording
 * and the level. Input that fails at one of these steps gives nullopt, not a half-filled entry.
 */
#include "host/page_console.hpp"

#include "core/json_decode.hpp"

namespace tarvuno::host {
namespace {

struct Kind {
  std::string_view name;
  std::string_view said;  // how the line names it
  log::Level level;
};

constexpr Kind kKinds[] = {
    {"log", "console.log", log::Level::Info},
    {"info", "console.info", log::Level::Info},
    {"debug", "console.debug", log::Level::Info},
    {"warn", "console.warn", log::Level::Warning},
    {"error", "console.error", log::Level::Error},
    {"uncaught", "uncaught error", log::Level::Error},
    {"rejection", "unhandled rejection", log::Level::Error},
};

}  // namespace

std::optional<PageConsoleEntry> read_page_console_entry(std::string_view label,
                                                        std::string_view json) {
  const auto value = json::parse(json);
  if (!value) return std::nullopt;
  const auto fields = json::Fields::of(*value, "PageConsoleEntry");
  if (!fields) return std::nullopt;
  std::string kind_name, text;
  std::optional<std::string> source;
  if (!fields->read({json::field("kind", kind_name).required(),
                     json::field("text", text).required(), json::field("source", source)})) {
    return std::nullopt;
  }
  for (const Kind& kind : kKinds) {
    if (kind.name != kind_name) continue;
    std::string line = "page " + std::string(label) + ": " + std::string(kind.said) + ": " + text;
    // An absent source and an empty one read alike: kind "warn" and text "slow" from window main
    // give "page main: console.warn: slow".
    if (source && !source->empty()) line += " (" + *source + ")";
    return PageConsoleEntry{.level = kind.level, .line = std::move(line)};
  }
  // A kind the table lacks is refused, not logged at a guessed level.
  return std::nullopt;
}

}  // namespace tarvuno::host
