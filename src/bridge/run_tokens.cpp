#include "bridge/run_tokens.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/random_bytes.hpp"
#include "bridge/z85.hpp"

namespace tarvuno::bridge {

Result<std::string> uuid_v4() {
  std::array<std::uint8_t, 16> bytes;
  if (auto drawn = random_bytes(bytes); !drawn) return std::unexpected(drawn.error());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

Result<RunTokens> RunTokens::generate() {
  std::array<std::uint8_t, 16> key;
  if (!random_bytes(key)) return fail("failed to generate invoke key");
  auto emit_function = uuid_v4();
  if (!emit_function) return std::unexpected(emit_function.error());
  auto listeners = uuid_v4();
  if (!listeners) return std::unexpected(listeners.error());
  return RunTokens{z85_encode(key), std::move(*emit_function), std::move(*listeners)};
}

}  // namespace tarvuno::bridge
