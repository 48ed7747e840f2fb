#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_decode.hpp"

namespace tarvuno::bridge {

// The scripts by which the host adds and removes page listeners, delivers events and keeps the
// pages' window lists current. Names are the run's window property names (RunTokens).

std::string listen_script(std::string_view listeners_object, const std::string& event,
                          const std::optional<std::string>& label, std::uint32_t id,
                          std::uint64_t handler);
std::string unlisten_script(std::string_view listeners_object, const std::string& event,
                            std::uint32_t id);
std::string delivery_script(std::string_view emit_function, std::string_view event,
                            const std::optional<std::string>& source, const json::Json& payload);
std::string windows_replaced_script(const std::vector<std::string>& labels);
std::string window_removed_script(const std::string& label);

}  // namespace tarvuno::bridge
