#pragma once

#include <array>

#include "text/encoding_id.hpp"

namespace tarvuno::text {

// Code points of the bytes 0x80..0xFF; bytes below 0x80 are ASCII in every single-byte encoding.
using SingleByteTable = std::array<char16_t, 128>;

// The table of a single-byte encoding, nullptr for the other encodings.
const SingleByteTable* single_byte_table(EncodingId id);

}  // namespace tarvuno::text
