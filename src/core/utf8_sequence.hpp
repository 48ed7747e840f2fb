#pragma once

#include <cstddef>
#include <string_view>

namespace tarvuno {

// One UTF-8 sequence where it stands in a text.
struct Utf8Sequence {
  std::size_t length;  // bytes of a valid sequence, or of the invalid subpart
  bool valid;          // false: invalid, or cut short by the end of the input
  bool truncated;      // the input ended while the sequence could still be valid
};

// Reads the sequence at `at` (with at < bytes.size()): the one reading of UTF-8's structure that
// everything judging or decoding UTF-8 shares. Overlong forms, surrogates and code points beyond
// U+10FFFF are invalid; an invalid sequence spans its maximal invalid subpart.
inline Utf8Sequence read_utf8_sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true, false};

  std::size_t needed;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {1, false, false};
  }

  std::size_t length = 1;
  for (std::size_t k = 0; k < needed; ++k) {
    if (at + length == bytes.size()) return {length, false, true};
    const unsigned char next = byte(at + length);
    if (next < lower || next > upper) return {length, false, false};
    lower = 0x80;
    upper = 0xBF;
    ++length;
  }
  return {length, true, false};
}

}  // namespace tarvuno
