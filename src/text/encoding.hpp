#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::text {

// One encoding of the WHATWG Encoding Standard ("UTF-8", "windows-1252", "UTF-16LE", …).
// Cheap to copy; the decoders behind it are shared.
class Encoding {
 public:
  // Finds the encoding a label names: every label of the standard, ASCII case-insensitive,
  // surrounding ASCII whitespace ignored. Unknown labels give nullopt.
  static std::optional<Encoding> for_label(std::string_view label);
  static Encoding utf8();

  // The standard's canonical name of the encoding.
  std::string_view name() const;

  // The byte-order mark of this encoding (EF BB BF, FF FE or FE FF), empty for the others.
  std::string_view bom() const;

  // Decodes to UTF-8 with replacement: every malformed sequence becomes U+FFFD.
  // A byte-order mark is decoded like any other bytes; callers drop it first where they must.
  std::string decode(std::string_view bytes) const;

  bool operator==(const Encoding& other) const { return index_ == other.index_; }

 private:
  explicit Encoding(int index) : index_(index) {}
  int index_;
};

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// Strict UTF-8: the bytes themselves when valid, else the first fault as
// "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
Result<std::string> decode_utf8_strict(std::string_view bytes);

}  // namespace tarvuno::text
