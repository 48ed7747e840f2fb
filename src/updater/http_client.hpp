// Seam: nothing here names a system; the build's client defines platform_client_factory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::updater {

struct HttpHeader {
  std::string name;
  std::string value;
};

// One GET request.
struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order
};

// The standard reason phrase of an HTTP status code, e.g. "Not Found" for 404.
std::optional<std::string_view> reason_phrase(int status);

// Status and headers of the response to one request. Behind a proxy this is the server's
// response, never the proxy's answer to CONNECT.
struct HttpResponseHead {
  int status = 0;
  std::vector<HttpHeader> headers;  // names in lower case, values without surrounding blanks

  const std::string* header(std::string_view lower_case_name) const;
};

struct HttpHandlers {
  // Called once, before any body bytes. false ends the exchange without the body; an error ends
  // it and is what `send` returns.
  std::function<Result<bool>(const HttpResponseHead&)> on_head;
  // Called for every chunk of the body as the network delivers it; an error ends the exchange
  // and is what `send` returns.
  std::function<Result<void>(std::span<const std::uint8_t>)> on_chunk;
};

// A blocking client for one exchange at a time: it sends one request and reads its response
// without following redirects (`http_get` below does that for every client alike). TLS
// certificates are verified and there are no timeouts. Its own failures are HostApi errors;
// one that comes after `on_head` ran is a failure while reading the body.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Result<HttpResponseHead> send(const HttpRequest& request,
                                        const HttpHandlers& handlers) = 0;
};

// Creating a client may fail (HostApi); callers create one per check or download.
using HttpClientFactory = std::function<Result<std::unique_ptr<HttpClient>>()>;

// The client of the platform this build is for, with its default settings: libcurl, or WinHTTP
// on Windows.
HttpClientFactory platform_client_factory();

// GET `request.url`, following at most `max_redirects` redirects (301, 302, 303, 307 and 308
// with a `location`). Only http and https are spoken, and once a request is on https every
// further hop must be https too; a redirect that breaks these rules, or one too many, fails
// with HostApi before anything is sent to it. The handlers see the final response only.
Result<HttpResponseHead> http_get(HttpClient& client, HttpRequest request, int max_redirects,
                                  const HttpHandlers& handlers);

}  // namespace tarvuno::updater
