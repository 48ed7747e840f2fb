#pragma once

#include <string>
#include <string_view>

#include "text/encoding_id.hpp"

namespace tarvuno::text {

// Decodes the multi-byte East Asian encodings with ICU converters (one per thread and
// encoding), replacing malformed input with U+FFFD.
std::string decode_with_icu(EncodingId id, std::string_view bytes);

}  // namespace tarvuno::text
