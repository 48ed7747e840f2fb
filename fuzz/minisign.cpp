// Minisign key and signature files as the updater reads them: Base64 of the file, then its lines;
// a signature that decodes is verified against a fixed key and message, with and without the
// hash the download works out for a prehashed signature.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "updater/base64.hpp"
#include "updater/minisign.hpp"
#include "updater/package_digest.hpp"
#include "updater/verify_signature.hpp"

using namespace tarvuno;
using namespace tarvuno::updater;

namespace {

// The key the seed signatures were made with, what they sign, and the two seeds themselves
// (hashed and legacy): no other signature may verify.
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key F0B6AC32161A50AA\n"
    "RWSqUBoWMqy28KJPeqdoLlPH2NOKzmRUBPYXqXIRxDtHtNUQJ0I+7m8y\n";
constexpr std::string_view kMessage = "fuzz\n";
constexpr std::array<std::string_view, 2> kSignatureFiles = {
    "untrusted comment: signature from minisign secret key\n"
    "RUSqUBoWMqy28DDyxY2GHoHZUOA9hsiQR1yRXDRzlR4+2u/"
    "Fq0Osf9Hqok9jxnL8mPpr2unv2Lbn7bqAIPBxlCCeV7jjMUkZpgU=\n"
    "trusted comment: prehashed\n"
    "ajaeLGc0tZK1BTUQxWti91n+rwz+9L6/63eulDCapWVFNQyH7M1gn+e3o0mYz5chrhE34TasBAv3JvLMXkfIBA==\n",
    "untrusted comment: signature from minisign secret key\n"
    "RWSqUBoWMqy28IJKJdtWiBYN+MI0q4pgyYnDNX94anuwULyTcUIscnmQ0bHJl/"
    "8gd4HwivRXC6hSQ53mKolcHkORyLQy6ukA6w0=\n"
    "trusted comment: legacy\n"
    "xfixRtX1tiaRU0y295ixok3r5Oz+r+ZnQEDhuIdoYXWEU3hSHSuiwBpfHwKH/LVPtPxxKjljWzOnqCV9807UBg==\n",
};

std::string base64_encode(std::string_view bytes) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      text += j <= count ? alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool is_seed(const MinisignSignature& signature) {
  for (const std::string_view file : kSignatureFiles) {
    const MinisignSignature seed = *MinisignSignature::decode(file);
    if (signature.prehashed == seed.prehashed && signature.signature == seed.signature &&
        signature.trusted_comment == seed.trusted_comment &&
        signature.global_signature == seed.global_signature) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Strict Base64 has one text per byte string.
  if (auto decoded = base64_decode(input)) {
    const std::string_view bytes(reinterpret_cast<const char*>(decoded->data()), decoded->size());
    CHECK(base64_encode(bytes) == input, "Base64 decoding is not canonical");
  }

  (void)MinisignPublicKey::decode(input);
  static const std::string key_text = base64_encode(kPublicKeyFile);
  static const Digest digest = package_digest(bytes_of(kMessage));
  const auto check = SignatureCheck::prepare(base64_encode(input), key_text);
  const bool verified = check.verify(bytes_of(kMessage)).has_value();
  if (check.wants_digest()) {
    CHECK(check.verify(bytes_of(kMessage), digest).has_value() == verified,
          "the hash worked out during the download gives another verdict");
  }
  if (verified) {
    const auto signature = MinisignSignature::decode(input);
    CHECK(signature && is_seed(*signature), "a signature other than the seeds verified");
  }
  return 0;
}
