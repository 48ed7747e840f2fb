/*
 * Checks and repairs UTF-8 with one shared scanner that measures the sequence at a position.
 * Validation stops at the first ill-formed one, while lossy decoding puts a replacement character
 * in its place and goes on behind it.
 */
#include "single_instance/utf8.hpp"

#include <cstddef>

namespace tarvuno::single_instance {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence starting at `at`, or 0 with `ill_formed` set to the
// length of the maximal ill-formed prefix there.
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& ill_formed) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  ill_formed = 1;
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  // Bounds for the next byte. Some leads narrow them for the second byte only: E0 and F0 to bar
  // overlong forms, ED to bar surrogates, F4 to stay within U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte or a lead that cannot occur, such as C0 or F5, is ill-formed by
    // itself with length 1.
    return 0;
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const unsigned char next = byte(at + i);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    // Counts the bytes that fitted so far. In E2 82 41 the 82 fits and the 41 does not, leaving 2:
    // one replacement, then "A".
    ill_formed = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t ill_formed = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at, ill_formed);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t ill_formed = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at, ill_formed);
    if (length == 0) {
      text += kReplacement;
      // This is at least 1, so the loop always moves forward.
      at += ill_formed;
    } else {
      text += bytes.substr(at, length);
      at += length;
    }
  }
  return text;
}

}  // namespace tarvuno::single_instance
