/*
 * Builds clients that each own one WinHTTP session and send blocking GET requests over it. A
 * request opens its own connection and request handle, reads the response head, shows it to the
 * head handler, and then streams the body in chunks unless that handler declines it. Failures of
 * WinHTTP and standard exceptions thrown by handlers come back as host API errors. The status code
 * is passed on without being judged, so a 404 or a redirect still counts as a successful send.
 */
#include "updater/win32/winhttp_client.hpp"

#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include <charconv>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/win32/wide.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

constexpr DWORD kReceiveBufferBytes = 256 * 1024;

// "<text> (os error N)" for a WinHTTP error, whose texts live in winhttp.dll rather than in
// the system's table.
std::string winhttp_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // FormatMessageW allocates the buffer itself, so it is freed with LocalFree, and only after
  // from_wide has read it. Ignoring inserts keeps placeholders such as %1 from reaching for
  // arguments that are not given. When no text is found, the result still carries the code, as in
  // "WinHTTP error (os error 12002)".
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message(buffer != nullptr ? buffer : L"", length);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  std::string text = win32::from_wide(message);
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "WinHTTP error";
  return text + " (os error " + std::to_string(code) + ")";
}

// Call this directly after the function that failed, since a later API call on the thread may
// replace the code.
std::string last_error_text() {
  return winhttp_error_text(GetLastError());
}

// Sole owner of one WinHTTP handle. Copying is barred because two owners would close the same
// handle twice; moving empties the source, so its destructor does nothing.
class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ~Handle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Changes ASCII letters only and so does not depend on the locale. Header names are stored in this
// form, and content_length asks for its header in lower case.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// WinHTTP hands the response head over widened through the ANSI code page; narrowing it the
// same way gives back the bytes the server sent.
std::string narrowed(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  // This call only measures; the next one fills a string of that size. A failed measurement gives
  // 0 and thus an empty result.
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

Result<HttpResponseHead> read_head(HINTERNET request) {
  HttpResponseHead head;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected(host_api_error(last_error_text()));
  }
  head.status = static_cast<int>(status);

  // The query without a buffer is expected to fail and to leave the needed byte count in size, so
  // its return value is ignored. If it reports 200 bytes, raw gets 101 characters and the second
  // query is offered 202 bytes.
  size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected(host_api_error(last_error_text()));
  }
  // After success size counts the bytes without the terminator, so this cuts off the unused tail.
  raw.resize(size / sizeof(wchar_t));
  const std::string text = narrowed(raw);
  // The status line comes first; every further line is one header.
  for (std::size_t start = text.find("\r\n"); start != std::string::npos;) {
    start += 2;
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line =
        std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    // Only the first colon splits, so a value such as 10:30:00 stays whole. Lines without a colon,
    // like the blank one that ends the head, are skipped.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      head.headers.push_back(
          {lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    start = end;
  }
  return head;
}

// The whole value must be decimal digits that fit 64 bits: "1024" gives 1024, while "1024, 1024",
// "-1" or an empty value gives nothing, which turns off the length check in read_body.
std::optional<std::uint64_t> content_length(const HttpResponseHead& head) {
  const std::string* value = head.header("content-length");
  if (value == nullptr) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

// Runs a handler; a handler must not let an exception through this client either.
template <class Call>
auto guarded(Call call) -> decltype(call()) {
  try {
    return call();
  } catch (const std::exception& e) {
    return std::unexpected(host_api_error(e.what()));
  }
}

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(Handle session) : session_(std::move(session)) {}

  Result<HttpResponseHead> send(const HttpRequest& request, const HttpHandlers& handlers) override {
    const auto sending_failed = [&](const std::string& reason) {
      return std::unexpected(
          host_api_error("error sending request for url (" + request.url + "): " + reason));
    };
    const std::wstring url = win32::to_wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 asks for a pointer into url rather than a copy. So url must outlive parts,
    // and each piece has to be read together with its length, because no terminator follows it.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
      return sending_failed("only http and https URLs are supported");
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The fragment stays with the client.
    const std::wstring_view extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // For "/a?v=1#top" the path is "/a" and the extra part "?v=1#top", so target becomes "/a?v=1".
    target += extra.substr(0, extra.find(L'#'));
    if (target.empty()) target = L"/";

    // Declared before exchange so that it is destroyed after it: the request handle closes first,
    // then its connection.
    Handle connection(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return sending_failed(last_error_text());
    // With escaping disabled, the path and query go out as the URL spells them, so any
    // percent-encoding has to be in request.url already.
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    Handle exchange(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!exchange) return sending_failed(last_error_text());
    // Redirects are http_get's to follow; cookies and automatic sign-in stay out, as with the
    // other clients.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    if (!WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) ||
        !WinHttpSetOption(exchange.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof disabled) ||
        !WinHttpSetOption(exchange.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon)) {
      return sending_failed(last_error_text());
    }
    for (const HttpHeader& header : request.headers) {
      const std::wstring line = win32::to_wide(header.name + ": " + header.value);
      // Headers of the same name do not add up: a later one in request.headers replaces an earlier
      // one.
      if (!WinHttpAddRequestHeaders(exchange.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        return sending_failed(last_error_text());
      }
    }
    if (!WinHttpSendRequest(exchange.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(exchange.get(), nullptr)) {
      return sending_failed(last_error_text());
    }

    HttpResponseHead head = TRY(read_head(exchange.get()));
    const bool wanted = TRY(guarded([&]() -> Result<bool> {
      return handlers.on_head ? handlers.on_head(head) : Result<bool>(true);
    }));
    // A handler that declines the body causes no error: the head is returned as usual, and closing
    // the handle drops the unread body.
    if (!wanted) return head;
    TRY(read_body(exchange.get(), content_length(head), handlers));
    return head;
  }

 private:
  static Result<void> read_body(HINTERNET exchange, std::optional<std::uint64_t> expected,
                                const HttpHandlers& handlers) {
    const auto reading_failed = [](const std::string& reason) {
      return std::unexpected(host_api_error("error reading the response body: " + reason));
    };
    // One buffer serves all reads, so the span given to on_chunk holds its bytes only during that
    // call; a handler must copy what it wants to keep. A chunk may be smaller than the buffer.
    std::vector<std::uint8_t> buffer(kReceiveBufferBytes);
    std::uint64_t received = 0;
    for (;;) {
      DWORD got = 0;
      if (!WinHttpReadData(exchange, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
        return reading_failed(last_error_text());
      }
      if (got == 0) break;
      received += got;
      if (handlers.on_chunk) {
        TRY(guarded([&] { return handlers.on_chunk(std::span(buffer.data(), got)); }));
      }
    }
    // A connection that ends before the announced length is a broken body, not a short one.
    if (expected && received < *expected) {
      return reading_failed("the connection closed after " + std::to_string(received) + " of " +
                            std::to_string(*expected) + " bytes");
    }
    return {};
  }

  Handle session_;
};

Handle open_session(const WinHttpClientSettings& settings) {
  if (!settings.proxy.empty()) {
    // "<-loopback>": a proxy given here carries requests to this machine too.
    return Handle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                              win32::to_wide(settings.proxy).c_str(), L"<-loopback>", 0));
  }
  // The system's proxy settings, found the way Windows finds them for every program; systems
  // before Windows 8.1 know only the older WinHTTP setting.
  Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (session) return session;
  return Handle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0));
}

Result<std::unique_ptr<HttpClient>> make_client(const WinHttpClientSettings& settings) {
  Handle session = open_session(settings);
  // No time limits: 0 waits for ever, for the name, the connection, sending and every read.
  if (!session || !WinHttpSetTimeouts(session.get(), 0, 0, 0, 0)) {
    return std::unexpected(
        host_api_error("failed to create the HTTP client: " + last_error_text()));
  }
  return std::make_unique<WinHttpClient>(std::move(session));
}

}  // namespace

// The settings move into the returned function, so it does not depend on the caller's object and
// can be called repeatedly; each call opens a new session.
HttpClientFactory winhttp_client_factory(WinHttpClientSettings settings) {
  return [settings = std::move(settings)] { return make_client(settings); };
}

HttpClientFactory platform_client_factory() {
  return winhttp_client_factory();
}

}  // namespace tarvuno::updater
