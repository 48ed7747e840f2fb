/*
 * Makes WinHTTP clients trust the test CA by placing it among the user's roots. The PEM file is
 * decoded to DER, and Trust holds the root for the lifetime of the TrustingClients object. The
 * clients themselves are only told the proxy.
 */
#include "support/trusting_clients.hpp"

#include <stdexcept>

#include "support/minisign_tool.hpp"
#include "support/win32/trusted_root.hpp"
#include "updater/win32/winhttp_client.hpp"

namespace tarvuno::updater::testing {
namespace {

std::string der_of_pem(const std::string& pem) {
  DWORD size = 0;
  // The first call, without a buffer, only asks for the size needed; the second one decodes.
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    throw std::runtime_error("the CA certificate is not PEM");
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  der.resize(size);
  return der;
}

}  // namespace

class TrustingClients::Trust {
 public:
  explicit Trust(const std::filesystem::path& ca_file) : root_(der_of_pem(read_file(ca_file))) {
    // root_ is complete by now, so its destructor still cleans up when this throws.
    if (!root_.trusted()) throw std::runtime_error("the test CA cannot be made a trusted root");
  }

 private:
  TrustedRoot root_;
};

TrustingClients::TrustingClients(const std::filesystem::path& ca_file)
    : ca_file_(ca_file), trust_(std::make_unique<Trust>(ca_file)) {}
// Defined here because destroying trust_ needs the complete Trust type.
TrustingClients::~TrustingClients() = default;

// WinHTTP names its proxy "host:port".
HttpClientFactory TrustingClients::factory(const std::string& proxy_url) const {
  const std::string scheme = "http://";
  return winhttp_client_factory(
      {.proxy = proxy_url.starts_with(scheme) ? proxy_url.substr(scheme.size()) : proxy_url});
}

}  // namespace tarvuno::updater::testing
