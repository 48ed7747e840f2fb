#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::updater {

// Strict Base64 (standard alphabet, canonical "=" padding, no whitespace, no stray trailing
// bits). Failures carry the decoder text alone, e.g. "Invalid symbol 61, offset 2.".
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tarvuno::updater
