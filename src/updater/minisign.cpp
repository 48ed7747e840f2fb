/*
 * Parses minisign key and signature files and checks a package against them with libsodium's
 * Ed25519. Both decoders read line by line through Lines, demand an exact decoded length for each
 * Base64 line, and only then cut the bytes at fixed offsets. Verification takes the decoded pair,
 * compares the key ids first, then checks the package signature and last the global one over
 * signature and trusted comment.
 */
#include "updater/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

#include "updater/base64.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

std::unexpected<Error> invalid_encoding() {
  return std::unexpected(minisign_error("InvalidEncoding"));
}
std::unexpected<Error> unsupported_algorithm() {
  return std::unexpected(minisign_error("UnsupportedAlgorithm"));
}
std::unexpected<Error> invalid_signature() {
  return std::unexpected(minisign_error("InvalidSignature"));
}

// Splits like a text reader: on "\n", dropping one "\r" before it, with no empty last line
// after a final line break.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The text "a\r\n\nb" yields "a", an empty line and "b"; a last line without a line break keeps
  // its "\r".
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view rest_;
};

// A missing line, bad Base64 and a wrong length all give none, so callers may index the result up
// to `length` without further checks.
std::optional<std::vector<std::uint8_t>> decode_exactly(std::optional<std::string_view> line,
                                                        std::size_t length) {
  if (!line) return std::nullopt;
  auto bytes = base64_decode(*line);
  if (!bytes || bytes->size() != length) return std::nullopt;
  return std::move(*bytes);
}

bool is_ed25519(const std::vector<std::uint8_t>& bytes) {
  return bytes[0] == 'E' && (bytes[1] == 'd' || bytes[1] == 'D');
}

void ensure_sodium() {
  // The static makes the initialisation run once, even with several threads verifying at the same
  // time.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

}  // namespace

Result<MinisignPublicKey> MinisignPublicKey::decode(std::string_view file_text) {
  Lines lines(file_text);
  if (!lines.next()) return invalid_encoding();
  // 2 algorithm bytes, 8 of key id and 32 of key make 42, hence the offsets 2 and 10 below.
  const auto bytes = decode_exactly(lines.next(), 42);
  if (!bytes) return invalid_encoding();
  if (!is_ed25519(*bytes)) return unsupported_algorithm();
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Result<MinisignSignature> MinisignSignature::decode(std::string_view file_text) {
  Lines lines(file_text);
  if (!lines.next()) return invalid_encoding();
  // Laid out like the key line, but with a 64-byte signature at offset 10: 2 + 8 + 64 = 74.
  const auto signature_line = decode_exactly(lines.next(), 74);
  if (!signature_line) return invalid_encoding();
  const auto comment = lines.next();
  if (!comment || !comment->starts_with(kTrustedCommentPrefix)) return invalid_encoding();
  const auto global = decode_exactly(lines.next(), 64);
  if (!global) return invalid_encoding();
  // Checked after all lines have decoded, so a file with both faults reports InvalidEncoding.
  if (!is_ed25519(*signature_line)) return unsupported_algorithm();

  MinisignSignature signature;
  signature.prehashed = (*signature_line)[1] == 'D';
  std::copy_n(signature_line->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(signature_line->begin() + 10, signature.signature.size(),
              signature.signature.begin());
  signature.trusted_comment = comment->substr(kTrustedCommentPrefix.size());
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

Result<void> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> message,
                             const std::optional<Digest>& digest) {
  if (key.key_id != signature.key_id) return std::unexpected(minisign_error("UnexpectedKeyId"));
  ensure_sodium();

  std::span<const std::uint8_t> signed_bytes = message;
  // Lives outside the branch because signed_bytes still points into it during the check below.
  Digest hash{};
  if (signature.prehashed) {
    hash = digest ? *digest : package_digest(message);
    signed_bytes = hash;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return invalid_signature();
  }

  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix; without this check an altered trusted comment would go unnoticed.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return invalid_signature();
  }
  return {};
}

}  // namespace tarvuno::updater
