/*
 * Walks a name one code point at a time, using ICU to classify letters and numbers, and stops at
 * the first character the rule rejects.
 */
#include "bridge/event_name.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tarvuno::bridge {
namespace {

bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT moves `at` itself and gives a negative value for ill-formed UTF-8, so a sequence cut
    // short makes the name invalid.
    if (c < 0) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

}  // namespace tarvuno::bridge
