#pragma once

#include <string>
#include <string_view>

namespace tarvuno::single_instance {

bool is_valid_utf8(std::string_view bytes);

// Replaces every maximal ill-formed subsequence with U+FFFD, as the Unicode standard
// recommends.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace tarvuno::single_instance
