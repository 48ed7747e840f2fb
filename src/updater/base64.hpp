#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::updater {

// Strict Base64 (standard alphabet, canonical "=" padding, no whitespace, no stray trailing
// bits). Failures carry the decoder text alone, e.g. "Invalid symbol 61, offset 2.".
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The canonical Base64 of `bytes`, with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace tarvuno::updater
