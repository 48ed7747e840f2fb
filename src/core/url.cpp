#include "core/url.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace tarvuno {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

Result<void> set(CURLU* handle, std::string_view text) {
  const std::string input(text);
  const CURLUcode code =
      curl_url_set(handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return fail("invalid URL `" + input + "`: " + curl_url_strerror(code));
  }
  return {};
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  return resolve({}, text);
}

Result<Url> Url::join(std::string_view reference) const {
  return resolve(href_, reference);
}

Result<Url> Url::resolve(std::string_view base, std::string_view reference) {
  UrlHandle handle(curl_url());
  if (!handle) return fail("invalid URL: out of memory");
  if (!base.empty()) TRY(set(handle.get(), base));
  TRY(set(handle.get(), reference));

  Url url;
  url.href_ = part(handle.get(), CURLUPART_URL);
  url.scheme_ = part(handle.get(), CURLUPART_SCHEME);
  url.host_ = part(handle.get(), CURLUPART_HOST);
  for (char& c : url.host_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  url.path_ = part(handle.get(), CURLUPART_PATH);
  url.query_ = part(handle.get(), CURLUPART_QUERY);
  const std::string port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::from_chars(port.data(), port.data() + port.size(), url.port_);
  return url;
}

}  // namespace tarvuno
