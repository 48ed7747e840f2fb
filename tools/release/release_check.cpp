/*
 * Rehearses an update against a release: check_release feeds the document to the updater's own
 * check, then passes the signature found there to check_signature, which tests it against the
 * package bytes. The first failure ends the run and becomes the error text, so a document problem
 * hides any signature problem. Nothing is kept between calls.
 */
#include "release_check.hpp"

#include <cstdio>

#include "document_client.hpp"
#include "updater/base64.hpp"
#include "updater/check.hpp"
#include "updater/minisign.hpp"
#include "updater/update_error.hpp"
#include "updater/verify_signature.hpp"

namespace tarvuno::release {
namespace {

using updater::UpdateErrorKind;

// The key id as minisign prints it: a little-endian 64-bit number in hex, without leading zeros.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  std::uint64_t value = 0;
  // Walks from the last byte to the first, so the first byte ends up lowest: 01 02 followed by six
  // zeros gives 0x201, printed as "201".
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) value = value << 8 | *byte;
  // Eight bytes make at most 16 hex digits; the 17th char holds the terminating null.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(value));
  return digits;
}

Result<std::string> file_text(std::string_view base64) {
  const auto bytes = TRY(updater::base64_decode(base64));
  return std::string(bytes.begin(), bytes.end());
}

Result<updater::MinisignPublicKey> read_public_key(std::string_view base64) {
  return updater::MinisignPublicKey::decode(TRY(file_text(base64)));
}

Result<updater::MinisignSignature> read_signature(std::string_view base64) {
  return updater::MinisignSignature::decode(TRY(file_text(base64)));
}

// The shell's messages end in a full stop or in a bare word.
std::string sentence(std::string text) {
  if (!text.ends_with('.')) text += '.';
  return text;
}

// What is wrong with a signature text that the shell cannot read, where it is a common mistake.
std::string signature_hint(std::string_view signature) {
  // Tested before decoding, because this is plain text and not Base64.
  if (signature.starts_with("untrusted comment:")) {
    return " It is the text of the .minisig file itself; the document carries the Base64 of that "
           "file in one line (base64 -w0 FILE.minisig).";
  }
  // A text that fails to decode is no error here; it only means that this hint does not apply.
  if (const auto bytes = updater::base64_decode(signature); bytes && bytes->size() == 74) {
    return " It is the signature line of the .minisig file alone; the document carries the "
           "Base64 of the whole file (base64 -w0 FILE.minisig).";
  }
  return "";
}

Result<void> check_signature(const ReleaseCheck& release, const std::string& signature) {
  // Decoded first so that a bad key gets its own message, and so that its key id is at hand for
  // the mismatch message below.
  const auto key = read_public_key(release.public_key);
  if (!key) return fail("the shell's update public key cannot be read: " + key.error().message);

  const auto check = updater::SignatureCheck::prepare(signature, release.public_key);
  if (auto usable = check.usable(); !usable) {
    // The wrong-key case is recognised by how the message ends, so a change to that wording would
    // send it to the general message below.
    if (usable.error().is(UpdateErrorKind::Minisign) &&
        usable.error().message.ends_with("UnexpectedKeyId")) {
      return fail("the package is signed with the key " +
                  key_id_text(read_signature(signature)->key_id) +
                  ", but the shell verifies updates with the key " + key_id_text(key->key_id) +
                  " (the shell would report \"" + usable.error().message + "\").");
    }
    return fail(sentence("the shell cannot read the signature: " + usable.error().message) +
                signature_hint(signature));
  }
  // Only this step sees the package bytes; key and signature problems have already returned above.
  if (auto verified = check.verify(release.package); !verified) {
    return fail(sentence("the signature does not match the package: " + verified.error().message) +
                " The package changed after it was signed, or another file was signed.");
  }
  return {};
}

}  // namespace

Result<std::string> check_release(const ReleaseCheck& release) {
  // Splits at the first dash: "windows-x86_64" gives target "windows" and arch "x86_64", and later
  // dashes stay in the arch.
  const std::size_t dash = release.platform_key.find('-');
  if (dash == std::string::npos) {
    return fail("the platform key \"" + release.platform_key + "\" is not TARGET-ARCH");
  }
  // The .invalid domain is reserved and never resolves; the document comes from the client factory
  // passed along with this request.
  const updater::CheckRequest request{
      .endpoints = {"https://release.invalid/release?target={{target}}&arch={{arch}}&version={{"
                    "current_version}}"},
      .current_version = release.current_version,
      .target = release.platform_key.substr(0, dash),
      .arch = release.platform_key.substr(dash + 1),
  };
  const auto update = updater::check_for_update(request, document_client_factory(release.document));
  if (!update) return fail("the shell would refuse the document: " + update.error().message);
  // An accepted document can still offer nothing, which counts as a failure here.
  if (!update->should_update) {
    return fail("the release's version " + update->version.to_string() + " is not newer than " +
                release.current_version.to_string() +
                ": a shell of that version would report \"UPTODATE\" and install nothing.");
  }
  // Checks the signature the update check took from the document, so both steps judge the same
  // entry.
  TRY(check_signature(release, update->signature));
  return "version " + update->version.to_string() + " (newer than " +
         release.current_version.to_string() + ") for " + release.platform_key + " from " +
         update->download_url.href() + ", signature verified with the shell's update key";
}

}  // namespace tarvuno::release
