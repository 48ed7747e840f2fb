#pragma once

#include "updater/http_client.hpp"

namespace tarvuno::updater {

// libcurl behind the client seam. Redirects default to at most 10; only http and https are
// spoken, also after a redirect.
Result<std::unique_ptr<HttpClient>> make_curl_http_client();

}  // namespace tarvuno::updater
