/*
 * Checks, reads and writes UTF-8. The three readers rely on read_utf8_sequence for validity and
 * length, so they agree on where a malformed sequence ends, and append_utf8 does the reverse, from
 * code point to bytes.
 */
#include "text/utf8.hpp"

#include "core/utf8_sequence.hpp"

namespace tarvuno::text {

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Sequence sequence = read_utf8_sequence(bytes, at);
    // "a" followed by E2 82 gives {1, 0}: one good byte, then a sequence that more input could
    // complete.
    if (!sequence.valid) return Utf8Fault{at, sequence.truncated ? 0 : sequence.length};
    at += sequence.length;
  }
  return std::nullopt;
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const Utf8Sequence sequence = read_utf8_sequence(text, at);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  std::optional<char32_t> code_point;
  if (sequence.valid) {
    // The lead byte keeps 7, 5, 4 or 3 value bits; each continuation byte adds 6.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // For E2 82 AC the lead leaves 2, then 2 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
    char32_t value = byte(0) & kLeadMask[sequence.length];
    for (std::size_t k = 1; k < sequence.length; ++k) value = value << 6 | (byte(k) & 0x3F);
    code_point = value;
  }
  at += sequence.length;
  return code_point;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Start of the valid bytes not copied yet; they are appended in one piece at the next fault or
  // at the end.
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Sequence sequence = read_utf8_sequence(bytes, at);
    if (!sequence.valid) {
      out.append(bytes.substr(run_start, at - run_start));
      out.append(kReplacementUtf8);
      run_start = at + sequence.length;
    }
    at += sequence.length;
  }
  // When the text ends in a malformed sequence, run_start equals the size and substr gives an
  // empty view.
  out.append(bytes.substr(run_start));
  return out;
}

// Expects a Unicode scalar value. A surrogate would come out as three bytes that are not valid
// UTF-8, which is why decode_utf16 and to_utf8 replace unpaired ones beforehand.
void append_utf8(std::string& out, char32_t code_point) {
  const auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

std::string nul_replaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      out += kReplacementUtf8;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tarvuno::text
