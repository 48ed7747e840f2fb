#pragma once

#include <cstdint>
#include <span>

#include "core/result.hpp"

namespace tarvuno::win32 {

// One of the system's random sources: fills `size` bytes at `data`, true on success.
using RandomSource = bool (*)(std::uint8_t* data, std::uint32_t size);

// Fills `out` in pieces of at most 0xFFFFFFFF bytes, the most either source takes at once. A
// piece that `primary` cannot fill is asked of `fallback`.
Result<void> fill_random(std::span<std::uint8_t> out, RandomSource primary, RandomSource fallback);

}  // namespace tarvuno::win32
