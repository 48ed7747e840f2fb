#pragma once

#include <string_view>

namespace tarvuno::bridge {

inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr std::string_view kInvalidWindowLabel =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Every character is a Unicode letter or number, or one of `-`, `/`, `:`, `_`; the empty name
// is valid. Event names and window labels share the rule.
bool is_valid_event_name(std::string_view name);
inline bool is_valid_window_label(std::string_view label) {
  return is_valid_event_name(label);
}

}  // namespace tarvuno::bridge
