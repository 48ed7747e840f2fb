#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updater/package_digest.hpp"

namespace tarvuno::updater {

// The contents of a minisign public-key file: an untrusted comment line, then Base64 of the
// algorithm, key id and Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  static Result<MinisignPublicKey> decode(std::string_view file_text);
};

// The contents of a minisign signature file: untrusted comment, signature line, trusted comment,
// global signature over the signature and the trusted comment.
struct MinisignSignature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 hash; "Ed": signs the bytes
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};

  static Result<MinisignSignature> decode(std::string_view file_text);
};

// Checks the key id, the signature over `message` and the global signature. Errors are of kind
// Minisign with the reason "UnexpectedKeyId" or "InvalidSignature". A prehashed signature is
// checked against `digest` when given, which must then be the BLAKE2b-512 hash of `message`.
Result<void> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> message,
                             const std::optional<Digest>& digest = std::nullopt);

}  // namespace tarvuno::updater
