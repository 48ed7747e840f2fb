#pragma once

#include <span>

namespace tarvuno::text {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The alphanumeric code points as sorted, disjoint, non-adjacent ranges. Generated at build time
// from the Unicode Character Database.
std::span<const CodePointRange> alphanumeric_ranges();

}  // namespace tarvuno::text
