#include "updater/http_client.hpp"

#include <optional>

#include "core/url.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

bool is_redirect(const HttpResponseHead& head) {
  switch (head.status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      return head.header("location") != nullptr;
    default:
      return false;
  }
}

std::unexpected<Error> refused(const std::string& url, std::string_view why) {
  return std::unexpected(
      host_api_error("error sending request for url (" + url + "): " + std::string(why)));
}

// Where a request may go next: http or https, and https again once it is on https.
Result<void> allowed_hop(const std::optional<Url>& from, const Url& to) {
  if (to.scheme() != "http" && to.scheme() != "https") {
    return refused(to.href(), "only http and https are supported");
  }
  if (from && from->scheme() == "https" && to.scheme() != "https") {
    return refused(to.href(), "a redirect from https may only lead to https");
  }
  return {};
}

}  // namespace

const std::string* HttpResponseHead::header(std::string_view lower_case_name) const {
  for (const HttpHeader& entry : headers) {
    if (entry.name == lower_case_name) return &entry.value;
  }
  return nullptr;
}

Result<HttpResponseHead> http_get(HttpClient& client, HttpRequest request, int max_redirects,
                                  const HttpHandlers& handlers) {
  auto start = Url::parse(request.url);
  if (!start) return std::unexpected(host_api_error(start.error().message));
  TRY(allowed_hop(std::nullopt, *start));
  Url current = std::move(*start);
  for (int redirects = 0;; ++redirects) {
    std::optional<std::string> location;
    const HttpHandlers hop{
        .on_head = [&](const HttpResponseHead& head) -> Result<bool> {
          if (is_redirect(head)) {
            location = *head.header("location");
            return false;
          }
          return handlers.on_head ? handlers.on_head(head) : true;
        },
        .on_chunk = [&](std::span<const std::uint8_t> chunk) -> Result<void> {
          return handlers.on_chunk ? handlers.on_chunk(chunk) : Result<void>{};
        },
    };
    HttpResponseHead head = TRY(client.send(request, hop));
    if (!location) return head;
    if (redirects == max_redirects) {
      return refused(request.url, "more than " + std::to_string(max_redirects) + " redirects");
    }
    auto next = current.join(*location);
    if (!next) return refused(request.url, "the redirect location is not a valid URL");
    TRY(allowed_hop(current, *next));
    current = std::move(*next);
    request.url = current.href();
  }
}

}  // namespace tarvuno::updater
