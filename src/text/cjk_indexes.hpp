#pragma once

#include <optional>
#include <vector>

namespace tarvuno::text {

// The standard's double-byte indexes, pointer → code point, 0 where the index has no entry.
// Each is read once from ICU's closest converter, then corrected where the standard differs.
const std::vector<char32_t>& jis0208_index();
const std::vector<char32_t>& jis0212_index();
const std::vector<char32_t>& euc_kr_index();
const std::vector<char32_t>& big5_index();
const std::vector<char32_t>& gb18030_index();

// The code point of a four-byte gb18030 pointer, nullopt where there is none.
std::optional<char32_t> gb18030_ranges_code_point(unsigned pointer);

}  // namespace tarvuno::text
