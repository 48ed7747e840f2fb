#pragma once

#include <string>

#include "core/json_decode.hpp"

namespace tarvuno::bridge {

// The JSON library's message without its "[json.exception.<name>.<id>] " prefix.
std::string json_error_text(const json::Json::exception& error);

}  // namespace tarvuno::bridge
