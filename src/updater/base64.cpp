/*
 * Converts between bytes and Base64 text, with a reverse table computed at compile time from the
 * same alphabet the encoder uses. The decoder runs through the full quads in a plain loop and
 * leaves the last quad, whole or partial, to a tail that counts symbols and padding. The tail then
 * checks length, padding and unused bits in that order, and bytes are returned only if every check
 * passes.
 */
#include "updater/base64.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tarvuno::updater {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps "A" to 0 and "/" to 63; everything else, "=" included, stays kInvalid, so padding before
// the last quad is refused as a bad symbol.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

std::uint8_t value_of(char c) {
  // A plain char may be negative, and the cast keeps the index within 0 to 255.
  return kTable[static_cast<unsigned char>(c)];
}

std::unexpected<Error> invalid_symbol(std::size_t offset, char c) {
  return fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
              std::to_string(offset) + ".");
}

}  // namespace

// Errors are reported in this order: a lone trailing symbol outside the alphabet, then the first
// bad symbol of the full quads before the last one, then the last (possibly padded) quad.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const std::size_t remainder = text.size() % 4;
  // A stray line feed is the usual case: for "QUJD" plus LF this reports symbol 10 at offset 4.
  if (remainder == 1 && text.back() != kPad && value_of(text.back()) == kInvalid) {
    return invalid_symbol(text.size() - 1, text.back());
  }
  // The last quad is left for the padding-aware tail, even when it is complete.
  std::size_t body = text.size() - remainder;
  if (remainder == 0 && body > 0) body -= 4;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const std::uint8_t value = value_of(text[i + j]);
      if (value == kInvalid) return invalid_symbol(i + j, text[i + j]);
      // "QUJD" has the values 16, 20, 9 and 3, which join to 0x414243, the bytes of "ABC".
      quad = quad << 6 | value;
    }
    out.push_back(static_cast<std::uint8_t>(quad >> 16));
    out.push_back(static_cast<std::uint8_t>(quad >> 8));
    out.push_back(static_cast<std::uint8_t>(quad));
  }

  // Symbols that are missing stay zero and so add nothing to `bits` below.
  std::array<std::uint8_t, 4> symbols{};
  std::size_t symbol_count = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  char last_symbol = 0;
  for (std::size_t k = 0; body + k < text.size(); ++k) {
    const char c = text[body + k];
    if (c == kPad) {
      // Padding may only follow two or three symbols of the quad.
      if (k < 2) return invalid_symbol(body + k, c);
      if (padding == 0) first_padding = k;
      ++padding;
      continue;
    }
    // The error names the first "=", not the symbol behind it: "QQ=A" fails with symbol 61 at
    // offset 2.
    if (padding > 0) return invalid_symbol(body + first_padding, kPad);
    const std::uint8_t value = value_of(c);
    if (value == kInvalid) return invalid_symbol(body + k, c);
    last_symbol = c;
    symbols[symbol_count++] = value;
  }
  // Padding this early has already been refused, so what remains here is a single symbol, whose
  // six bits cannot fill a byte.
  if (!text.empty() && symbol_count < 2) {
    return fail("Invalid input length: " + std::to_string(body + symbol_count));
  }
  // Padding is required: "QQ" has two symbols and no "=", so it fails. Empty text has a count of
  // zero and passes.
  if ((padding + symbol_count) % 4 != 0) return fail(std::string("Invalid padding"));

  // Two symbols carry one byte, three carry two and four carry three.
  const std::size_t tail_bytes = symbol_count * 6 / 8;
  const std::uint32_t bits = std::uint32_t{symbols[0]} << 26 | std::uint32_t{symbols[1]} << 20 |
                             std::uint32_t{symbols[2]} << 14 | std::uint32_t{symbols[3]} << 8;
  // Bits the output does not use must be zero, or the text is not the canonical encoding.
  const std::uint32_t unused = ~std::uint32_t{0} >> (tail_bytes * 8);
  // With one output byte the mask is 0x00FFFFFF. "QQ==" gives 0x41000000 and passes; "QR==" gives
  // 0x41100000, whose leftover bit is refused.
  if ((bits & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(last_symbol)) +
                ", offset " + std::to_string(body + symbol_count - 1) + ".");
  }
  for (std::size_t i = 0; i < tail_bytes; ++i) {
    out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * i)));
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t triple = std::uint32_t{bytes[i]} << 16;
    if (count > 1) triple |= std::uint32_t{bytes[i + 1]} << 8;
    if (count > 2) triple |= bytes[i + 2];
    for (std::size_t j = 0; j < 4; ++j) {
      // A group of `count` bytes fills count + 1 symbols and the rest is padding: the single byte
      // 0x41 becomes "QQ==".
      text += j <= count ? kAlphabet[(triple >> (18 - 6 * j)) & 0x3F] : kPad;
    }
  }
  return text;
}

}  // namespace tarvuno::updater
