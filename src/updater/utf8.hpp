#pragma once

#include <cstdint>
#include <span>

namespace tarvuno::updater {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> bytes);

}  // namespace tarvuno::updater
