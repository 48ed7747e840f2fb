#pragma once

#include <string>

#include "updater/http_client.hpp"

namespace tarvuno::updater {

// How a client is set up. The shell uses the defaults: the system's trusted certificates and
// libcurl's proxy rules from the environment.
struct CurlClientSettings {
  // A PEM file whose certificates are the only ones trusted; empty for the system's.
  std::string ca_file;
  // The proxy every request goes through; empty leaves the choice to the environment.
  std::string proxy;
};

// libcurl behind the client seam. Only http and https are spoken.
HttpClientFactory curl_client_factory(CurlClientSettings settings = {});

}  // namespace tarvuno::updater
