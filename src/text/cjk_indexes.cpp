#include "text/cjk_indexes.hpp"

#include <algorithm>

namespace tarvuno::text {

std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
  if (pointer == 7457) return 0xE7C7;
  const std::span<const Gb18030Range> ranges = gb18030_ranges();
  // The last range that starts at or before the pointer; the first one starts at 0.
  const auto after = std::upper_bound(
      ranges.begin(), ranges.end(), pointer,
      [](std::uint32_t p, const Gb18030Range& range) { return p < range.pointer; });
  const Gb18030Range& range = *std::prev(after);
  return range.code_point + (pointer - range.pointer);
}

}  // namespace tarvuno::text
