/*
 * Tells by binary search whether a code point is alphanumeric, with a shortcut for ASCII.
 */
#include "text/alphanumeric.hpp"

#include <algorithm>

#include "text/alphanumeric_ranges.hpp"

namespace tarvuno::text {

bool is_alphanumeric(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= '0' && code_point <= '9') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= 'a' && code_point <= 'z');
  }
  const std::span<const CodePointRange> ranges = alphanumeric_ranges();
  // This is the first range starting past the code point, so only the one before it can hold it.
  const auto after =
      std::upper_bound(ranges.begin(), ranges.end(), code_point,
                       [](char32_t c, const CodePointRange& range) { return c < range.first; });
  return after != ranges.begin() && code_point <= std::prev(after)->last;
}

}  // namespace tarvuno::text
