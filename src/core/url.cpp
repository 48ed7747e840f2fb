#include "core/url.hpp"

#include <curl/curl.h>

#include <algorithm>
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

// What a web URL parser reads of a text before anything else: no leading or trailing C0 control
// or space, and no tab or line feed or carriage return anywhere.
std::string web_input(std::string_view text) {
  const auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && outer(text.front())) text.remove_prefix(1);
  while (!text.empty() && outer(text.back())) text.remove_suffix(1);
  std::string input;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }
  return input;
}

// The scheme a web URL parser finds at the start of `input`, lower-cased: an ASCII letter, then
// letters, digits, "+", "-" or ".", then ":". Empty when there is none: the text is relative.
std::string web_scheme(std::string_view input) {
  std::string scheme;
  for (const char c : input) {
    if (c == ':') return scheme;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool allowed =
        letter || (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!allowed) return {};
    scheme += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {};
}

bool is_special(std::string_view scheme) {
  for (const std::string_view special : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (scheme == special) return true;
  }
  return false;
}

// A special URL's authority follows its scheme after any number of slashes and backslashes
// ("http:host", "http:/host", "http:\\host"); written out with the two slashes the URL parser
// here needs.
std::string with_authority_slashes(const std::string& scheme, std::string_view rest) {
  const std::size_t slashes = std::min(rest.find_first_not_of("/\\"), rest.size());
  // A file URL with fewer than two slashes has no host: "file:x" is "file:///x".
  if (scheme == "file" && slashes < 2) return "file:///" + std::string(rest.substr(slashes));
  if (scheme == "file") return "file:" + std::string(rest);
  return scheme + "://" + std::string(rest.substr(slashes));
}

void append_percent_encoded(std::string& out, std::string_view text, std::string_view also) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || also.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  const std::string input = web_input(text);
  const std::string scheme = web_scheme(input);
  if (scheme.empty()) return resolve({}, text);
  const std::string_view rest = std::string_view(input).substr(scheme.size() + 1);
  if (is_special(scheme)) return resolve({}, with_authority_slashes(scheme, rest));
  if (rest.starts_with("//")) return resolve({}, input);
  return opaque(scheme, rest);
}

// A URL of a scheme the web knows no authority for, such as "about:blank" or "mailto:a@b": the
// scheme, then a path that is not looked into, and maybe a query and a fragment.
Url Url::opaque(const std::string& scheme, std::string_view rest) {
  const std::size_t hash = rest.find('#');
  const std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  Url url;
  url.scheme_ = scheme;
  append_percent_encoded(url.path_, before_fragment.substr(0, question), {});
  url.href_ = scheme + ":" + url.path_;
  if (question != std::string_view::npos) {
    append_percent_encoded(url.query_, before_fragment.substr(question + 1), " \"#<>");
    url.href_ += "?" + url.query_;
  }
  if (hash != std::string_view::npos) {
    url.href_ += "#";
    append_percent_encoded(url.href_, rest.substr(hash + 1), " \"<>`");
  }
  return url;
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
