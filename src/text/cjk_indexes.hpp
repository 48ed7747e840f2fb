#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tarvuno::text {

// The standard's double-byte indexes, pointer → code point, 0 where the index has no entry.
// Generated at build time from the standard's index data.
std::span<const char16_t> jis0208_index();
std::span<const char16_t> jis0212_index();
std::span<const char16_t> euc_kr_index();
std::span<const char32_t> big5_index();
std::span<const char16_t> gb18030_index();

// One entry of the standard's gb18030 ranges: four-byte pointers from `pointer` on map to
// consecutive code points from `code_point` on.
struct Gb18030Range {
  std::uint32_t pointer;
  char32_t code_point;
};
std::span<const Gb18030Range> gb18030_ranges();

// The code point of a four-byte gb18030 pointer, nullopt where there is none.
std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer);

}  // namespace tarvuno::text
