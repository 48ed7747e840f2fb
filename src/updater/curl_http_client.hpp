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
  // The libcurl the first client loads.
  std::string library = "libcurl.so.4";
};

// libcurl behind the client seam. Only http and https are spoken. The library is loaded when
// the first client is made, not at start.
HttpClientFactory curl_client_factory(CurlClientSettings settings = {});

}  // namespace tarvuno::updater
