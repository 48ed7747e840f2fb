/*
 * Turns legacy East Asian bytes into UTF-8, one loop per encoding. Each loop holds the lead bytes
 * of an unfinished character in local variables, computes a pointer from the complete sequence and
 * maps it to a code point, mostly through an index. A pointer without an entry and a byte that
 * does not fit both become U+FFFD. After an error some bytes are stepped back over and read again,
 * so that a broken sequence does not swallow the text after it.
 */
#include "text/cjk_decoders.hpp"

#include "text/cjk_indexes.hpp"
#include "text/utf8.hpp"

namespace tarvuno::text {
namespace {

// The decoders below follow the standard's steps. "Prepend bytes to the stream" is a step back
// over bytes already read, which is always possible because each state is entered byte by byte.
class Output {
 public:
  // Two bytes per input byte fit a double-byte character that becomes three in UTF-8. The text can
  // still grow past this, as when each input byte is an error of three bytes.
  explicit Output(std::size_t size_hint) { text_.reserve(size_hint * 2); }
  void emit(char32_t code_point) { append_utf8(text_, code_point); }
  void error() { text_.append(kReplacementUtf8); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

unsigned byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

bool in(unsigned byte, unsigned low, unsigned high) {
  return byte >= low && byte <= high;
}

// Gives 0 both for a pointer outside the index and for an empty entry, and callers take 0 as
// malformed. A pointer of -1 stands for a trail byte out of range.
template <typename CodePoint>
char32_t lookup(std::span<const CodePoint> index, long pointer) {
  if (pointer < 0 || static_cast<std::size_t>(pointer) >= index.size()) return 0;
  return index[static_cast<std::size_t>(pointer)];
}

}  // namespace

std::string decode_gb18030(std::string_view bytes) {
  Output out(bytes.size());
  // Zero means not read yet, which works because the stored bytes are never below 0x30. They fill
  // in order, so the tests below start with the last one.
  unsigned first = 0, second = 0, third = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned byte = byte_at(bytes, at++);
    if (third != 0) {
      if (!in(byte, 0x30, 0x39)) {
        // For 81 30 81 41 only the first 81 is lost: U+FFFD, then 30 is read as the digit 0 and 81
        // 41 as a pair.
        at -= 3;  // second, third and this byte are read again
        first = second = third = 0;
        out.error();
        continue;
      }
      // A mixed-radix number, with 10, 126 and 10 values for the second, third and fourth byte: 90
      // 30 81 30 gives 15 * 10 * 126 * 10 = 189000, the first pointer beyond the BMP.
      const unsigned pointer =
          (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + byte - 0x30;
      first = second = third = 0;
      if (const std::optional<char32_t> code_point = gb18030_ranges_code_point(pointer)) {
        out.emit(*code_point);
      } else {
        out.error();
      }
    } else if (second != 0) {
      if (in(byte, 0x81, 0xFE)) {
        third = byte;
        continue;
      }
      at -= 2;  // second and this byte are read again
      first = second = 0;
      out.error();
    } else if (first != 0) {
      if (in(byte, 0x30, 0x39)) {
        second = byte;
        continue;
      }
      const unsigned lead = first;
      first = 0;
      char32_t code_point = 0;
      if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFE)) {
        // Trail bytes skip 0x7F and the larger offset closes the gap: 7E gives 62 and 80 gives 63,
        // so a lead has 190 trails.
        const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
        code_point = lookup(gb18030_index(), (lead - 0x81) * 190 + byte - offset);
      }
      if (code_point != 0) {
        out.emit(code_point);
        continue;
      }
      // An ASCII byte after a bad lead is read again as itself, while a higher one is dropped with
      // the lead under a single U+FFFD.
      if (byte < 0x80) --at;
      out.error();
    } else if (byte < 0x80) {
      out.emit(byte);
    } else if (byte == 0x80) {
      out.emit(0x20AC);
    } else if (byte != 0xFF) {
      first = byte;
    } else {
      out.error();
    }
  }
  // Input that ends inside a sequence gives one U+FFFD, however many bytes were held.
  if (first != 0 || second != 0 || third != 0) out.error();
  return out.take();
}

std::string decode_big5(std::string_view bytes) {
  Output out(bytes.size());
  unsigned lead = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned byte = byte_at(bytes, at++);
    if (lead != 0) {
      const unsigned pointer_lead = lead;
      lead = 0;
      long pointer = -1;
      if (in(byte, 0x40, 0x7E) || in(byte, 0xA1, 0xFE)) {
        const unsigned offset = byte < 0x7F ? 0x40 : 0x62;
        pointer = static_cast<long>((pointer_lead - 0x81) * 157 + byte - offset);
      }
      // Four pointers stand for a letter and a combining mark.
      switch (pointer) {
        // Reached by 88 62: 7 * 157 + 34 = 1133. An index entry holds one code point, so the pairs
        // are emitted here, before the lookup.
        case 1133:
          out.emit(0x00CA);
          out.emit(0x0304);
          continue;
        case 1135:
          out.emit(0x00CA);
          out.emit(0x030C);
          continue;
        case 1164:
          out.emit(0x00EA);
          out.emit(0x0304);
          continue;
        case 1166:
          out.emit(0x00EA);
          out.emit(0x030C);
          continue;
      }
      if (const char32_t code_point = lookup(big5_index(), pointer)) {
        out.emit(code_point);
        continue;
      }
      if (byte < 0x80) --at;
      out.error();
    } else if (byte < 0x80) {
      out.emit(byte);
    } else if (in(byte, 0x81, 0xFE)) {
      lead = byte;
    } else {
      out.error();
    }
  }
  if (lead != 0) out.error();
  return out.take();
}

std::string decode_euc_jp(std::string_view bytes) {
  Output out(bytes.size());
  unsigned lead = 0;
  bool jis0212 = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned byte = byte_at(bytes, at++);
    if (lead == 0x8E && in(byte, 0xA1, 0xDF)) {
      lead = 0;
      out.emit(0xFF61 - 0xA1 + byte);
    } else if (lead == 0x8F && in(byte, 0xA1, 0xFE)) {
      jis0212 = true;
      // The second byte takes the place of 8F as lead, so the third goes through the two-byte
      // branch below, where the flag picks the index.
      lead = byte;
    } else if (lead != 0) {
      const unsigned pointer_lead = lead;
      lead = 0;
      char32_t code_point = 0;
      // The lead can still be 8E or 8F here, when its next byte did not fit, and would make the
      // subtraction wrap.
      if (in(pointer_lead, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
        const long pointer = static_cast<long>((pointer_lead - 0xA1) * 94 + byte - 0xA1);
        code_point = jis0212 ? lookup(jis0212_index(), pointer) : lookup(jis0208_index(), pointer);
      }
      jis0212 = false;
      if (code_point != 0) {
        out.emit(code_point);
        continue;
      }
      if (byte < 0x80) --at;
      out.error();
    } else if (byte < 0x80) {
      out.emit(byte);
    } else if (byte == 0x8E || byte == 0x8F || in(byte, 0xA1, 0xFE)) {
      lead = byte;
    } else {
      out.error();
    }
  }
  if (lead != 0) out.error();
  return out.take();
}

std::string decode_iso_2022_jp(std::string_view bytes) {
  enum class State { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };
  Output out(bytes.size());
  State state = State::kAscii;
  // The character set chosen by the last valid escape, to which a broken escape returns.
  State output_state = State::kAscii;
  unsigned lead = 0;
  bool just_escaped = false;  // the last thing read was an escape sequence
  std::size_t at = 0;
  // The end of the input is read as one more "byte" (-1) because the escape states react to it.
  while (at <= bytes.size()) {
    const bool end = at == bytes.size();
    const int byte = end ? -1 : static_cast<int>(byte_at(bytes, at));
    ++at;
    switch (state) {
      case State::kAscii:
      case State::kRoman:
      case State::kKatakana:
      case State::kLeadByte:
        if (end) return out.take();
        if (byte == 0x1B) {
          state = State::kEscapeStart;
          continue;
        }
        just_escaped = false;
        if (state == State::kRoman && byte == 0x5C) {
          out.emit(0x00A5);
        } else if (state == State::kRoman && byte == 0x7E) {
          out.emit(0x203E);
        } else if ((state == State::kAscii || state == State::kRoman) && byte < 0x80 &&
                   byte != 0x0E && byte != 0x0F) {
          out.emit(static_cast<char32_t>(byte));
        } else if (state == State::kKatakana && in(byte, 0x21, 0x5F)) {
          out.emit(static_cast<char32_t>(0xFF61 - 0x21 + byte));
        } else if (state == State::kLeadByte && in(byte, 0x21, 0x7E)) {
          lead = static_cast<unsigned>(byte);
          state = State::kTrailByte;
        } else {
          out.error();
        }
        break;
      case State::kTrailByte:
        if (byte == 0x1B) {
          state = State::kEscapeStart;
          out.error();
          continue;
        }
        state = State::kLeadByte;
        if (end) {
          --at;
          out.error();
        } else if (in(static_cast<unsigned>(byte), 0x21, 0x7E)) {
          // 24 22 gives 3 * 94 + 1 = 283, the same pointer as A4 A2 in decode_euc_jp.
          const long pointer = static_cast<long>((lead - 0x21) * 94) + byte - 0x21;
          if (const char32_t code_point = lookup(jis0208_index(), pointer)) {
            out.emit(code_point);
          } else {
            out.error();
          }
        } else {
          out.error();
        }
        break;
      case State::kEscapeStart:
        if (byte == 0x24 || byte == 0x28) {
          lead = static_cast<unsigned>(byte);
          state = State::kEscape;
          continue;
        }
        // The byte after ESC is read again as text. At the end of the input this makes the end
        // itself come round once more, and the loop then returns.
        --at;
        just_escaped = false;
        state = output_state;
        out.error();
        break;
      case State::kEscape: {
        const unsigned escape_lead = lead;
        lead = 0;
        std::optional<State> next;
        if (escape_lead == 0x28 && byte == 0x42) next = State::kAscii;
        if (escape_lead == 0x28 && byte == 0x4A) next = State::kRoman;
        if (escape_lead == 0x28 && byte == 0x49) next = State::kKatakana;
        if (escape_lead == 0x24 && (byte == 0x40 || byte == 0x42)) next = State::kLeadByte;
        if (next) {
          state = output_state = *next;
          // Two escapes with no text between them are an error, though the second still takes
          // effect.
          if (just_escaped) out.error();
          just_escaped = true;
        } else {
          // In the ASCII state 1B 28 41 gives U+FFFD and then the text (A.
          at -= 2;  // the escape's second byte and this one are read again
          just_escaped = false;
          state = output_state;
          out.error();
        }
        break;
      }
    }
  }
  return out.take();
}

std::string decode_shift_jis(std::string_view bytes) {
  Output out(bytes.size());
  unsigned lead = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned byte = byte_at(bytes, at++);
    if (lead != 0) {
      const unsigned pointer_lead = lead;
      lead = 0;
      long pointer = -1;
      if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFC)) {
        const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
        // Leads run from 81 to 9F and from E0 to FC. The second offset joins them, 9F giving 30
        // and E0 giving 31.
        const unsigned lead_offset = pointer_lead < 0xA0 ? 0x81 : 0xC1;
        pointer = static_cast<long>((pointer_lead - lead_offset) * 188 + byte - offset);
      }
      if (pointer >= 8836 && pointer <= 10715) {
        // F0 40 gives 47 * 188 + 0 = 8836, hence U+E000; this span of private-use characters is
        // computed, not looked up.
        out.emit(static_cast<char32_t>(0xE000 - 8836 + pointer));
        continue;
      }
      if (const char32_t code_point = lookup(jis0208_index(), pointer)) {
        out.emit(code_point);
        continue;
      }
      if (byte < 0x80) --at;
      out.error();
    } else if (byte <= 0x80) {
      out.emit(byte);
    } else if (in(byte, 0xA1, 0xDF)) {
      out.emit(0xFF61 - 0xA1 + byte);
    } else if (in(byte, 0x81, 0x9F) || in(byte, 0xE0, 0xFC)) {
      lead = byte;
    } else {
      out.error();
    }
  }
  if (lead != 0) out.error();
  return out.take();
}

std::string decode_euc_kr(std::string_view bytes) {
  Output out(bytes.size());
  unsigned lead = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned byte = byte_at(bytes, at++);
    if (lead != 0) {
      const unsigned pointer_lead = lead;
      lead = 0;
      char32_t code_point = 0;
      // The trails have no gap here: 41 to FE are 190 values, and unused ones rely on the index
      // holding 0. B0 A1 gives 47 * 190 + 96 = 9026.
      if (in(byte, 0x41, 0xFE)) {
        code_point =
            lookup(euc_kr_index(), static_cast<long>((pointer_lead - 0x81) * 190 + byte - 0x41));
      }
      if (code_point != 0) {
        out.emit(code_point);
        continue;
      }
      if (byte < 0x80) --at;
      out.error();
    } else if (byte < 0x80) {
      out.emit(byte);
    } else if (in(byte, 0x81, 0xFE)) {
      lead = byte;
    } else {
      out.error();
    }
  }
  if (lead != 0) out.error();
  return out.take();
}

}  // namespace tarvuno::text
