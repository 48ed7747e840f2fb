#include "updater/download.hpp"

#include <cctype>
#include <charconv>

#include "updater/http_client.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

constexpr int kMaxRedirects = 5;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

void set_header(std::vector<HttpHeader>& headers, std::string name, std::string value) {
  std::erase_if(headers, [&](const HttpHeader& header) { return same_name(header.name, name); });
  headers.push_back({std::move(name), std::move(value)});
}

std::optional<std::uint64_t> parse_content_length(const std::string* text) {
  if (text == nullptr || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::unexpected<Error> out_of_memory() {
  return std::unexpected(host_api_error("not enough memory for the update package"));
}

}  // namespace

std::string download_status_text(int status) {
  return "Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status).value_or("<unknown status code>"));
}

Result<LargeBuffer> download_update(const UpdateDescription& update,
                                    const HttpClientFactory& make_client,
                                    const DownloadCallbacks& callbacks, std::uint64_t max_bytes,
                                    PackageDigest* digest) {
  HttpRequest request{.url = update.download_url.href(), .headers = update.extra_headers};
  set_header(request.headers, "accept", "application/octet-stream");
  set_header(request.headers, "user-agent", "host/updater");

  auto client = TRY(make_client());

  int status = 0;
  std::optional<std::uint64_t> content_length;
  std::uint64_t limit = max_bytes;
  LargeBuffer body;
  const HttpHandlers handlers{
      .on_head = [&](const HttpResponseHead& head) -> Result<bool> {
        status = head.status;
        if (status < 200 || status > 299) return false;
        content_length = parse_content_length(head.header("content-length"));
        if (!content_length) {
          // Room for the largest package, which costs address space only until it is written:
          // the body then never moves, and its hash can be worked out behind the download.
          // Without that room the body grows as it comes and is hashed as it is stored.
          (void)body.reserve(static_cast<std::size_t>(max_bytes));
          return true;
        }
        if (*content_length > max_bytes) {
          return std::unexpected(host_api_error(
              "the update package of " + std::to_string(*content_length) +
              " bytes is larger than the limit of " + std::to_string(max_bytes) + " bytes"));
        }
        limit = *content_length;
        if (!body.reserve_to_fill(static_cast<std::size_t>(limit))) return out_of_memory();
        return true;
      },
      .on_chunk = [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        if (chunk.size() > limit - body.size()) {
          return std::unexpected(host_api_error(
              content_length ? "the update package is longer than its content-length of " +
                                   std::to_string(*content_length) + " bytes"
                             : "the update package is larger than the limit of " +
                                   std::to_string(max_bytes) + " bytes"));
        }
        if (callbacks.on_chunk) callbacks.on_chunk(chunk.size(), content_length);
        if (!body.append(chunk, static_cast<std::size_t>(limit))) return out_of_memory();
        if (digest) digest->stored(body.bytes(), body.capacity() >= limit);
        return {};
      },
  };
  TRY(http_get(*client, std::move(request), kMaxRedirects, handlers));
  if (status < 200 || status > 299) {
    return std::unexpected(network_error(download_status_text(status)));
  }
  if (callbacks.on_complete) callbacks.on_complete();
  return body;
}

}  // namespace tarvuno::updater
