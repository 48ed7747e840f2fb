#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace tarvuno::bridge {

// The values drawn once per run and shared by every page: the invoke key every bridge message
// must carry, and the window property names of the event emit function and the listeners object.
struct RunTokens {
  std::string invoke_key;
  std::string event_emit_function;
  std::string listeners_object;

  // Fails with "failed to generate invoke key" when the random source does.
  static Result<RunTokens> generate();
};

// A random version-4 UUID in the lower-case hyphenated form.
Result<std::string> uuid_v4();

// Z85 (ZeroMQ Base-85): every 4 bytes, read big-endian, become 5 characters, most significant
// digit first. The length of `bytes` must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace tarvuno::bridge
