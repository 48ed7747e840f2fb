#pragma once

#include <string>

#include "updater/http_client.hpp"

namespace tarvuno::release {

// Clients that answer every request with 200 and `document` as a JSON body, so that the shell's
// update check reads a release document exactly as the release server will serve it.
updater::HttpClientFactory document_client_factory(std::string document);

}  // namespace tarvuno::release
