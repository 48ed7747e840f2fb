#include "updater/http_client.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/url.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 60> kReasons{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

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

std::optional<std::string_view> reason_phrase(int status) {
  const auto found = std::find_if(kReasons.begin(), kReasons.end(),
                                  [status](const auto& entry) { return entry.first == status; });
  if (found == kReasons.end()) return std::nullopt;
  return found->second;
}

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
