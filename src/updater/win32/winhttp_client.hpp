#pragma once

#include <string>

#include "updater/http_client.hpp"

namespace tarvuno::updater {

// How a client is set up. The shell uses the defaults: the system's proxy settings and the
// certificates Windows trusts (Schannel).
struct WinHttpClientSettings {
  // The proxy every request goes through, "host:port"; empty leaves the choice to the system.
  std::string proxy;
};

// WinHTTP behind the client seam. Only http and https are spoken.
HttpClientFactory winhttp_client_factory(WinHttpClientSettings settings = {});

}  // namespace tarvuno::updater
