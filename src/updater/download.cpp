#include "updater/download.hpp"

#include <cctype>
#include <charconv>
#include <new>
#include <stdexcept>

#include "updater/http_status.hpp"
#include "updater/large_buffer.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

constexpr long kMaxRedirects = 5;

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

}  // namespace

std::string download_status_text(int status) {
  return "Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status).value_or("<unknown status code>"));
}

Result<std::vector<std::uint8_t>> download_update(const UpdateDescription& update,
                                                  const HttpClientFactory& make_client,
                                                  const DownloadCallbacks& callbacks) {
  HttpRequest request{.url = update.download_url.href(),
                      .headers = update.extra_headers,
                      .max_redirects = kMaxRedirects};
  set_header(request.headers, "accept", "application/octet-stream");
  set_header(request.headers, "user-agent", "host/updater");

  auto client = make_client();
  if (!client) return std::unexpected(client.error());

  int status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<std::uint8_t> body;
  const HttpHandlers handlers{
      .on_head =
          [&](const HttpResponseHead& head) {
            status = head.status;
            if (status < 200 || status > 299) return false;
            content_length = parse_content_length(head.header("content-length"));
            if (content_length) {
              // A size the memory cannot hold is only a hint; the body then grows as it comes.
              try {
                body.reserve(static_cast<std::size_t>(*content_length));
                advise_large_buffer(body.data(), body.capacity());
              } catch (const std::length_error&) {
              } catch (const std::bad_alloc&) {
              }
            }
            return true;
          },
      .on_chunk =
          [&](std::span<const std::uint8_t> chunk) {
            if (callbacks.on_chunk) callbacks.on_chunk(chunk.size(), content_length);
            body.insert(body.end(), chunk.begin(), chunk.end());
          },
  };
  auto response = (*client)->get(request, handlers);
  if (!response) return std::unexpected(response.error());
  if (status < 200 || status > 299) {
    return std::unexpected(network_error(download_status_text(status)));
  }
  if (callbacks.on_complete) callbacks.on_complete();
  return body;
}

}  // namespace tarvuno::updater
