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

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order
  // Redirects are followed; nullopt leaves the limit to the client's default policy.
  std::optional<long> max_redirects;
};

// Status and headers of the final response, after any redirects.
struct HttpResponseHead {
  int status = 0;
  std::vector<HttpHeader> headers;  // names in lower case, values without surrounding blanks

  const std::string* header(std::string_view lower_case_name) const;
};

struct HttpHandlers {
  // Called once, before any body bytes; returning false ends the transfer without the body.
  std::function<bool(const HttpResponseHead&)> on_head;
  // Called for every chunk of the body as the network delivers it.
  std::function<void(std::span<const std::uint8_t>)> on_chunk;
};

// A blocking GET client, used from one thread at a time. TLS certificates are verified and
// there are no timeouts. Every failure is a HostApi error; one that comes after `on_head` ran
// is a failure while reading the body.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Result<HttpResponseHead> get(const HttpRequest& request,
                                       const HttpHandlers& handlers) = 0;
};

// Creating a client may fail (HostApi); callers create one per check or download.
using HttpClientFactory = std::function<Result<std::unique_ptr<HttpClient>>()>;

}  // namespace tarvuno::updater
