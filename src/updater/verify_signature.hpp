#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "updater/minisign.hpp"
#include "updater/package_digest.hpp"

namespace tarvuno::updater {

// A package's signature, read before the package arrives so that a prehashed one can have its
// hash worked out during the download. Reading errors wait to be reported by `verify`.
class SignatureCheck {
 public:
  // `signature_text`: Base64 of a minisign .sig file; `public_key_text`: Base64 of a .pub file.
  static SignatureCheck prepare(std::string_view signature_text, std::string_view public_key_text);

  // Whether the signature covers the package's BLAKE2b-512 hash rather than its bytes.
  bool wants_digest() const;

  // The error `verify` would give whatever the package: a key or signature that cannot be read
  // (Base64, SignatureUtf8, Minisign), or a signature by another key (Minisign UnexpectedKeyId).
  Result<void> usable() const;

  // Errors: Base64, SignatureUtf8, Minisign. `digest`, when given, is the package's hash.
  Result<void> verify(std::span<const std::uint8_t> package,
                      const std::optional<Digest>& digest = std::nullopt) const;

 private:
  struct Material {
    MinisignPublicKey key;
    MinisignSignature signature;
  };
  explicit SignatureCheck(Result<Material> material) : material_(std::move(material)) {}

  Result<Material> material_;
};

// Verifies `package` against `signature_text` and `public_key_text` in one go.
Result<void> verify_signature(std::span<const std::uint8_t> package,
                              std::string_view signature_text, std::string_view public_key_text);

}  // namespace tarvuno::updater
