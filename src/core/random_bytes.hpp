// Seam: the declaration only; the random source is the system's (linux/, win32/).
#pragma once

#include <cstdint>
#include <span>

#include "core/result.hpp"

namespace tarvuno {

// Fills `out` from the operating system's random source.
Result<void> random_bytes(std::span<std::uint8_t> out);

}  // namespace tarvuno
