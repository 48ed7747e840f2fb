#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvuno::bridge {

// Z85 (ZeroMQ Base-85): every 4 bytes, read big-endian, become 5 characters, most significant
// digit first. The length of `bytes` must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace tarvuno::bridge
