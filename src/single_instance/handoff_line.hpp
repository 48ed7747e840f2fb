#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_decode.hpp"

namespace tarvuno::single_instance {

// The event pages receive for every hand-off.
inline constexpr std::string_view kHandoffEvent = "single-instance";

// "<product>, [\"a\", \"b\"], <cwd>\n": the line the running shell prints for a hand-off.
std::string format_handoff_line(std::string_view product, const std::vector<std::string>& args,
                                std::string_view cwd);

// {"args": [...], "cwd": "..."}, keys in that order.
json::Json handoff_payload(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tarvuno::single_instance
