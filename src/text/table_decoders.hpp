#pragma once

#include <string>
#include <string_view>

#include "text/single_byte_tables.hpp"

namespace tarvuno::text {

// Decoders the standard defines byte by byte; all of them replace malformed input with U+FFFD
// and produce UTF-8.
std::string decode_single_byte(std::string_view bytes, const SingleByteTable& table);
std::string decode_utf16(std::string_view bytes, bool big_endian);

}  // namespace tarvuno::text
