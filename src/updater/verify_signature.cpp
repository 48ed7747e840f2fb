/*
 * Turns the Base64 texts of a minisign signature and public key into one stored result and checks
 * packages against it. Preparing does not report failure itself: the first reading error is stored
 * in place of the key and signature, and both the early check and the full verification hand it
 * back. The early check needs no package, and the one-call function simply chains preparing and
 * verifying.
 */
#include "updater/verify_signature.hpp"

#include <string>

#include "text/encoding.hpp"
#include "updater/base64.hpp"
#include "updater/minisign.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

// Base64 text of a minisign file, decoded to its UTF-8 contents.
Result<std::string> decode_file_text(std::string_view encoded) {
  auto bytes = base64_decode(encoded);
  if (!bytes) return std::unexpected(base64_error(bytes.error().message));
  if (!text::is_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
    return std::unexpected(signature_utf8_error(encoded));
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

SignatureCheck SignatureCheck::prepare(std::string_view signature_text,
                                       std::string_view public_key_text) {
  // The key is read first, so when both texts are unreadable the key's error is the one kept.
  auto read = [&]() -> Result<Material> {
    const std::string key_file = TRY(decode_file_text(public_key_text));
    const auto key = TRY(MinisignPublicKey::decode(key_file));
    const std::string signature_file = TRY(decode_file_text(signature_text));
    const auto signature = TRY(MinisignSignature::decode(signature_file));
    return Material{key, signature};
  };
  return SignatureCheck(read());
}

// Also false when reading failed, so false does not mean that a readable signature is there.
bool SignatureCheck::wants_digest() const {
  return material_ && material_->signature.prehashed;
}

Result<void> SignatureCheck::usable() const {
  const Material& material = TRY(material_);
  // Compares key ids only; a match does not show that the signature is genuine.
  if (material.key.key_id != material.signature.key_id) {
    return std::unexpected(minisign_error("UnexpectedKeyId"));
  }
  return {};
}

Result<void> SignatureCheck::verify(std::span<const std::uint8_t> package,
                                    const std::optional<Digest>& digest) const {
  const Material& material = TRY(material_);
  return minisign_verify(material.key, material.signature, package, digest);
}

Result<void> verify_signature(std::span<const std::uint8_t> package,
                              std::string_view signature_text, std::string_view public_key_text) {
  return SignatureCheck::prepare(signature_text, public_key_text).verify(package);
}

}  // namespace tarvuno::updater
