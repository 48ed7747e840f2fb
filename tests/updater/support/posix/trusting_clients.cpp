#include "support/trusting_clients.hpp"

#include "updater/curl_http_client.hpp"

namespace tarvuno::updater::testing {

// libcurl is told the CA file with every client; nothing is installed.
class TrustingClients::Trust {};

TrustingClients::TrustingClients(const std::filesystem::path& ca_file) : ca_file_(ca_file) {}
TrustingClients::~TrustingClients() = default;

HttpClientFactory TrustingClients::factory(const std::string& proxy_url) const {
  return curl_client_factory({.ca_file = ca_file_.string(), .proxy = proxy_url});
}

}  // namespace tarvuno::updater::testing
