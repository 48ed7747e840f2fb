/*
 * Draws the tokens of a run from the random source and writes them as text: 16 bytes become a
 * 20-character key, and two separate UUIDs name the page's properties. If any draw fails, no
 * tokens are returned.
 */
#include "bridge/run_tokens.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "core/random_bytes.hpp"

namespace tarvuno::bridge {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t group = 0; group + 4 <= bytes.size(); group += 4) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[group + i];
    char digits[5];
    // Filled from the back, as each division yields the lowest digit first: the bytes 0, 0, 0, 86
    // give the value 86 and the text `00011`.
    for (int i = 4; i >= 0; --i) {
      digits[i] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(digits, 5);
  }
  return text;
}

Result<std::string> uuid_v4() {
  std::array<std::uint8_t, 16> bytes;
  TRY(random_bytes(bytes));
  // The top four bits hold the version and the top two bits of byte 8 the variant: 0xff becomes
  // 0x4f here and 0xbf there.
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
  std::string emit_function = TRY(uuid_v4());
  std::string listeners = TRY(uuid_v4());
  return RunTokens{z85_encode(key), std::move(emit_function), std::move(listeners)};
}

}  // namespace tarvuno::bridge
