/*
 * Turns single-byte and UTF-16 input into UTF-8, writing code points through append_utf8. Single
 * bytes are looked up in a table, while UTF-16 is read two bytes at a time, with surrogate pairs
 * joined and unpaired halves replaced.
 */
#include "text/table_decoders.hpp"

#include "text/utf8.hpp"

namespace tarvuno::text {

std::string decode_single_byte(std::string_view bytes, const SingleByteTable& table) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      append_utf8(out, table[byte - 0x80]);
    }
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit_at = [&](std::size_t i) -> char16_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? static_cast<char16_t>(first << 8 | second)
                      : static_cast<char16_t>(second << 8 | first);
  };
  const auto is_lead = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto is_trail = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };

  std::size_t at = 0;
  // Written as a sum because `size() - 1` would wrap around for empty input.
  while (at + 1 < bytes.size()) {
    const char16_t unit = unit_at(at);
    at += 2;
    if (is_lead(unit)) {
      if (at + 1 < bytes.size() && is_trail(unit_at(at))) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(at) - 0xDC00));
        at += 2;
      } else {
        // The unit after the lead is not consumed: D800 0041 gives U+FFFD and then "A".
        out.append(kReplacementUtf8);
        // A lead surrogate followed by an odd byte at the end is one error, not two.
        if (at + 1 >= bytes.size()) return out;
      }
    } else if (is_trail(unit)) {
      out.append(kReplacementUtf8);
    } else {
      append_utf8(out, unit);
    }
  }
  // An odd byte left at the end is half a unit.
  if (at < bytes.size()) out.append(kReplacementUtf8);
  return out;
}

}  // namespace tarvuno::text
