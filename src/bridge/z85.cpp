/*
 * Encodes whole 4-byte groups as base-85 text; a trailing partial group would get no output.
 */
#include "bridge/z85.hpp"

#include <string_view>

namespace tarvuno::bridge {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t group = 0; group + 4 <= bytes.size(); group += 4) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[group + i];
    char digits[5];
    // Remainders come least significant first, so digits fill from the back: bytes 0, 0, 0, 86
    // give "00011".
    for (int i = 4; i >= 0; --i) {
      digits[i] = kAlphabet[value % 85];
      value /= 85;
    }
    text.append(digits, 5);
  }
  return text;
}

}  // namespace tarvuno::bridge
