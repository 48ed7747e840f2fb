#include "text/cjk_indexes.hpp"

#include <array>

namespace tarvuno::text {
namespace {

constexpr std::uint32_t kLastBmpPointer = 39419;
constexpr unsigned kBucketShift = 8;

// For each block of 256 pointers, the last range that starts at or before the block: a lookup
// then steps forward over the few ranges that start inside the block.
using Buckets = std::array<std::uint16_t, (kLastBmpPointer >> kBucketShift) + 1>;

Buckets make_buckets(std::span<const Gb18030Range> ranges) {
  Buckets buckets{};
  std::size_t range = 0;
  for (std::size_t block = 0; block < buckets.size(); ++block) {
    while (range + 1 < ranges.size() && ranges[range + 1].pointer <= block << kBucketShift) ++range;
    buckets[block] = static_cast<std::uint16_t>(range);
  }
  return buckets;
}

}  // namespace

std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
  if ((pointer > kLastBmpPointer && pointer < 189000) || pointer > 1237575) return std::nullopt;
  if (pointer == 7457) return 0xE7C7;
  const std::span<const Gb18030Range> ranges = gb18030_ranges();
  // The last range starts at pointer 189000 and runs through the planes beyond the BMP.
  std::size_t range = ranges.size() - 1;
  if (pointer <= kLastBmpPointer) {
    static const Buckets buckets = make_buckets(ranges);
    range = buckets[pointer >> kBucketShift];
    while (range + 1 < ranges.size() && ranges[range + 1].pointer <= pointer) ++range;
  }
  return ranges[range].code_point + (pointer - ranges[range].pointer);
}

}  // namespace tarvuno::text
