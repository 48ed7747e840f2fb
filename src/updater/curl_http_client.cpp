/*
 * Performs single HTTP GET exchanges through libcurl, whose functions are reached through a
 * CurlLibrary. CurlHttpClient::send sets up its handle and blocks while libcurl passes header
 * lines to on_header and body data to on_body. Both work on one Transfer on the stack of send: the
 * head is gathered up to its blank line and offered to the caller's handler, which decides whether
 * the body is read at all. Afterwards send combines libcurl's result code with the flags in the
 * Transfer to tell a wanted stop from a failure.
 */
#include "updater/curl_http_client.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

#include "updater/curl_library.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

// libcurl has no way to switch the connect timeout off; the longest it takes stands for none.
constexpr long kNoConnectTimeoutMs = std::numeric_limits<long>::max() / 1000;
constexpr long kReceiveBufferBytes = 256 * 1024;

// A line of nothing but white space gives an empty view, which is how on_header recognises the
// CRLF that ends a head.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, hence the unsigned parameter.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// State of one exchange, shared with libcurl's callbacks. A callback must not let an exception
// through libcurl, so handler failures are kept here and the transfer is stopped.
struct Transfer {
  // Only a reference, so a Transfer must not outlive the send call that made it.
  const HttpHandlers& handlers;
  HttpResponseHead head;
  bool head_delivered = false;
  // Set when the handler declined the body, so that send can treat the aborted transfer as a
  // success.
  bool body_skipped = false;
  std::optional<Error> handler_failure;

  // Returns whether the transfer should go on. False has two meanings, told apart by
  // handler_failure: the handler failed, or it simply does not want the body.
  bool deliver_head() {
    // Set before the handler runs, so the head is not offered a second time even if the handler
    // fails.
    head_delivered = true;
    Result<bool> wanted = true;
    try {
      if (handlers.on_head) wanted = handlers.on_head(head);
    } catch (const std::exception& e) {
      wanted = std::unexpected(host_api_error(e.what()));
    }
    if (!wanted) {
      handler_failure = std::move(wanted.error());
      return false;
    }
    body_skipped = !*wanted;
    return *wanted;
  }

  bool deliver_chunk(std::span<const std::uint8_t> chunk) {
    // Without a handler the data is dropped, but the transfer still runs to its end.
    if (!handlers.on_chunk) return true;
    Result<void> kept;
    try {
      kept = handlers.on_chunk(chunk);
    } catch (const std::exception& e) {
      kept = std::unexpected(host_api_error(e.what()));
    }
    if (!kept) handler_failure = std::move(kept.error());
    return kept.has_value();
  }
};

// Informational heads (1xx) are followed by the real one; proxy CONNECT heads never reach
// here (CURLOPT_SUPPRESS_CONNECT_HEADERS), so the first head of 200 or more is the server's.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.head_delivered) return length;  // trailers
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new status line throws away the headers gathered for an informational head before it.
    transfer.head = {};
    const auto blank = line.find(' ');
    if (blank != std::string_view::npos) {
      // Taking the three characters after the first blank works for "HTTP/1.1 200 OK" as well as
      // for "HTTP/2 204".
      const std::string_view code = line.substr(blank + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), transfer.head.status);
    }
    return length;
  }
  if (trim(line).empty()) {
    // Returning a count other than the one received makes libcurl abort with CURLE_WRITE_ERROR,
    // which send expects after a declined body.
    if (transfer.head.status >= 200 && !transfer.deliver_head()) return 0;
    return length;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    // Header names are case-insensitive, so they are stored in lower case; values keep theirs.
    // Splitting at the first colon leaves later colons in the value.
    transfer.head.headers.push_back(
        {lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Makes sure on_head comes before the first on_chunk, even if no complete head was recognised.
  if (!transfer.head_delivered && !transfer.deliver_head()) return 0;
  if (!transfer.deliver_chunk({reinterpret_cast<const std::uint8_t*>(data), length})) return 0;
  return length;
}

// libcurl does not copy a header list, so it has to stay alive until the transfer has ended; the
// destructor then frees it on every way out of send.
struct HeaderList {
  const CurlLibrary& curl;
  curl_slist* list = nullptr;
  ~HeaderList() { curl.slist_free_all(list); }
};

// Owns its easy handle. libcurl forbids using one handle from two threads at once, so a client
// runs one send at a time, and the CurlLibrary must outlive it.
class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient(const CurlLibrary& curl, CURL* handle, CurlClientSettings settings)
      : curl_(curl), handle_(handle), settings_(std::move(settings)) {}
  ~CurlHttpClient() override { curl_.easy_cleanup(handle_); }

  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Result<HttpResponseHead> send(const HttpRequest& request, const HttpHandlers& handlers) override {
    // Clears the options of the previous call, including pointers to its dead locals, but keeps
    // open connections for reuse.
    curl_.easy_reset(handle_);
    Transfer transfer{.handlers = handlers,
                      .head = {},
                      .head_delivered = false,
                      .body_skipped = false,
                      .handler_failure = {}};
    HeaderList headers{.curl = curl_};
    for (const HttpHeader& header : request.headers) {
      const std::string line = header.name + ": " + header.value;
      // A failed append returns null and leaves the old list intact, so the result is checked
      // before it replaces the pointer the destructor frees.
      curl_slist* grown = curl_.slist_append(headers.list, line.c_str());
      if (grown == nullptr) return std::unexpected(host_api_error("out of memory"));
      headers.list = grown;
    }
    char message[CURL_ERROR_SIZE] = {};
    curl_.easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
    curl_.easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_.easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.list);
    curl_.easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed back like any other response; following it is up to the caller.
    curl_.easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_.easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_.easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_.easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.ca_file.empty()) {
      curl_.easy_setopt(handle_, CURLOPT_CAINFO, settings_.ca_file.c_str());
      // Without this, a certificate directory built into libcurl would still be consulted beside
      // the given file.
      curl_.easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
    }
    if (!settings_.proxy.empty()) {
      curl_.easy_setopt(handle_, CURLOPT_PROXY, settings_.proxy.c_str());
      // An empty list overrides the no_proxy environment variable, so every host goes through the
      // configured proxy.
      curl_.easy_setopt(handle_, CURLOPT_NOPROXY, "");
    }
    curl_.easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, kNoConnectTimeoutMs);
    // Zero means no limit on the whole transfer, so a long download is not cut off.
    curl_.easy_setopt(handle_, CURLOPT_TIMEOUT_MS, 0L);
    // Keeps libcurl from using signals for timeouts, which is not sound in a program with several
    // threads.
    curl_.easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_.easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_.easy_setopt(handle_, CURLOPT_ERRORBUFFER, message);
    curl_.easy_setopt(handle_, CURLOPT_HEADERFUNCTION, on_header);
    curl_.easy_setopt(handle_, CURLOPT_HEADERDATA, &transfer);
    curl_.easy_setopt(handle_, CURLOPT_WRITEFUNCTION, on_body);
    curl_.easy_setopt(handle_, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_.easy_perform(handle_);
    // The buffer lives on this stack frame while the handle lives on, so it is detached before
    // send returns.
    curl_.easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    // Tested first because a failed handler also shows up as a write error, which would hide the
    // real reason.
    if (transfer.handler_failure) return std::unexpected(std::move(*transfer.handler_failure));
    if (transfer.body_skipped && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
      return transfer.head;
    }
    if (code != CURLE_OK) {
      // The buffer is still empty if libcurl had no details to add; the general text for the code
      // is used then.
      const std::string reason = message[0] != '\0' ? message : curl_.easy_strerror(code);
      return std::unexpected(
          host_api_error(transfer.head_delivered
                             ? "error reading the response body: " + reason
                             : "error sending request for url (" + request.url + "): " + reason));
    }
    // The transfer succeeded without on_header delivering a head, so the status is taken from
    // libcurl. A handler that merely declines the body here is no error.
    if (!transfer.head_delivered) {
      long status = 0;
      curl_.easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
      transfer.head.status = static_cast<int>(status);
      if (!transfer.deliver_head() && transfer.handler_failure) {
        return std::unexpected(std::move(*transfer.handler_failure));
      }
    }
    return transfer.head;
  }

 private:
  const CurlLibrary& curl_;
  CURL* handle_;
  const CurlClientSettings settings_;
};

Result<std::unique_ptr<HttpClient>> make_client(const CurlClientSettings& settings) {
  const CurlLibrary& curl = *TRY(load_curl(settings.library));
  CURL* handle = curl.easy_init();
  if (handle == nullptr) {
    return std::unexpected(host_api_error("failed to create the HTTP client"));
  }
  return std::make_unique<CurlHttpClient>(curl, handle, settings);
}

}  // namespace

HttpClientFactory curl_client_factory(CurlClientSettings settings) {
  // The factory keeps its own copy of the settings, and each call creates a client with a handle
  // of its own.
  return [settings = std::move(settings)] { return make_client(settings); };
}

HttpClientFactory platform_client_factory() {
  return curl_client_factory();
}

}  // namespace tarvuno::updater
