#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::updater {

// Verifies `package` against `signature_text` (Base64 of a minisign .sig file) and
// `public_key_text` (Base64 of a minisign .pub file). Errors: Base64, SignatureUtf8, Minisign.
Result<void> verify_signature(std::span<const std::uint8_t> package,
                              std::string_view signature_text, std::string_view public_key_text);

}  // namespace tarvuno::updater
