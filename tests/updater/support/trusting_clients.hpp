#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "updater/http_client.hpp"

namespace tarvuno::updater::testing {

// Clients of this platform's kind that trust the test CA in `ca_file` (PEM) for as long as the
// object lives: libcurl trusting it alone, or WinHTTP with it among the user's roots.
class TrustingClients {
 public:
  explicit TrustingClients(const std::filesystem::path& ca_file);
  ~TrustingClients();
  TrustingClients(const TrustingClients&) = delete;
  TrustingClients& operator=(const TrustingClients&) = delete;

  // Every request through the proxy at `proxy_url` ("http://127.0.0.1:PORT"), if one is given.
  HttpClientFactory factory(const std::string& proxy_url = {}) const;

 private:
  class Trust;
  std::filesystem::path ca_file_;
  std::unique_ptr<Trust> trust_;
};

}  // namespace tarvuno::updater::testing
