#include "core/url.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace tarvuno {
namespace {

constexpr std::size_t kLongestScheme = 40;
// Characters a host name never holds: they end it, delimit something else or are unsafe.
constexpr std::string_view kNotInHost = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";

std::unexpected<Error> invalid(std::string_view text, std::string_view reason) {
  return fail("invalid URL `" + std::string(text) + "`: " + std::string(reason));
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

// The scheme `text` starts with, without its colon; none for a relative reference.
std::optional<std::string_view> scheme_of(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < text.size() && i <= kLongestScheme; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return text.substr(0, i);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

std::uint16_t default_port(std::string_view scheme) {
  constexpr std::array<std::pair<std::string_view, std::uint16_t>, 4> ports{
      {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};
  for (const auto& [name, port] : ports) {
    if (name == scheme) return port;
  }
  return 0;
}

// A number of a dotted IPv4 address as hosts may write it: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> ipv4_part(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The dotted quad of a host written as one to four numbers, as the network library reads it;
// none for a host name.
std::optional<std::string> ipv4_address(std::string_view host) {
  std::vector<std::uint64_t> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    const auto part = ipv4_part(host.substr(start, dot - start));
    if (!part || parts.size() == 4) return std::nullopt;
    parts.push_back(*part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const std::size_t leading = parts.size() - 1;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < leading; ++i) {
    if (parts[i] > 255) return std::nullopt;
    address |= parts[i] << (8 * (3 - i));
  }
  if (parts.back() >= (std::uint64_t{1} << (8 * (4 - leading)))) return std::nullopt;
  address |= parts.back();
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xff);
  }
  return out;
}

bool valid_ipv6(std::string_view inside) {
  const std::size_t zone = inside.find('%');
  const std::string_view address = inside.substr(0, zone);
  if (address.find(':') == std::string_view::npos) return false;
  const bool digits_only = std::ranges::all_of(address, [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
  });
  if (!digits_only) return false;
  if (zone == std::string_view::npos) return true;
  const std::string_view name = inside.substr(zone + 1);
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~' || c == '%';
  });
}

// RFC 3986 section 5.2.4: "." and ".." segments removed, keeping what they point at.
std::string without_dot_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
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
  if (scheme.empty()) return hierarchical(text);
  const std::string_view rest = std::string_view(input).substr(scheme.size() + 1);
  if (is_special(scheme)) return hierarchical(with_authority_slashes(scheme, rest));
  if (rest.starts_with("//")) return hierarchical(input);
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

// A URL with an authority: a scheme, one to three slashes, a host and maybe a port; or a file
// path.
Result<Url> Url::hierarchical(std::string_view text) {
  if (std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
      })) {
    return invalid(text, "it holds a blank or a control character");
  }
  const auto scheme = scheme_of(text);
  if (!scheme) return invalid(text, "it has no scheme");

  Url url;
  url.scheme_ = lowered(*scheme);
  std::string_view rest = text.substr(scheme->size() + 1);
  const std::size_t slashes = std::min(rest.find_first_not_of('/'), rest.size());
  if (url.scheme_ == "file") {
    // file://[localhost]/path and file:/path name a local path; nothing else is a host.
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      const std::size_t path = rest.find('/');
      const std::string_view host = rest.substr(0, path);
      if (!host.empty() && lowered(host) != "localhost") {
        return invalid(text, "a file URL names no other host");
      }
      rest = path == std::string_view::npos ? std::string_view("/") : rest.substr(path);
    }
    if (!rest.starts_with('/')) return invalid(text, "a file URL needs an absolute path");
  } else {
    if (slashes < 1 || slashes > 3) return invalid(text, "the scheme is not followed by //");
    rest.remove_prefix(slashes);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    rest.remove_prefix(authority.size());
    std::string_view host_port = authority;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo_ = std::string(authority.substr(0, at));
      host_port = authority.substr(at + 1);
    }
    std::string_view port;
    if (host_port.starts_with('[')) {
      const std::size_t close = host_port.find(']');
      if (close == std::string_view::npos || !valid_ipv6(host_port.substr(1, close - 1))) {
        return invalid(text, "the IPv6 address is malformed");
      }
      url.host_ = lowered(host_port.substr(0, close + 1));
      host_port.remove_prefix(close + 1);
      if (!host_port.empty() && !host_port.starts_with(':')) {
        return invalid(text, "the IPv6 address is malformed");
      }
      if (!host_port.empty()) port = host_port.substr(1);
    } else {
      const std::size_t colon = host_port.rfind(':');
      const std::string_view host = host_port.substr(0, colon);
      if (colon != std::string_view::npos) port = host_port.substr(colon + 1);
      if (host.find_first_of(kNotInHost) != std::string_view::npos) {
        return invalid(text, "the host name is malformed");
      }
      url.host_ = ipv4_address(host).value_or(lowered(host));
    }
    if (url.host_.empty()) return invalid(text, "it has no host");
    url.port_ = default_port(url.scheme_);
    if (!port.empty()) {
      unsigned value = 0;
      const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (error != std::errc() || end != port.data() + port.size() || value > 65535 ||
          !std::isdigit(static_cast<unsigned char>(port[0]))) {
        return invalid(text, "the port is not a number from 0 to 65535");
      }
      url.port_ = static_cast<std::uint16_t>(value);
      url.written_port_ = std::to_string(value);
    }
  }

  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) url.fragment_ = std::string(rest.substr(hash + 1));
  rest = rest.substr(0, hash);
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) url.query_ = std::string(rest.substr(question + 1));
  url.path_ = without_dot_segments(rest.substr(0, question));

  url.href_ = url.scheme_ + "://";
  if (!url.userinfo_.empty()) url.href_ += url.userinfo_ + "@";
  url.href_ += url.host_;
  if (!url.written_port_.empty()) url.href_ += ":" + url.written_port_;
  url.href_ += url.path_;
  if (!url.query_.empty()) url.href_ += "?" + url.query_;
  if (!url.fragment_.empty()) url.href_ += "#" + url.fragment_;
  return url;
}

Result<Url> Url::join(std::string_view written) const {
  if (!web_scheme(web_input(written)).empty()) return parse(written);
  // A relative reference may be written with blanks (a page's file name, a redirect's location).
  std::string reference;
  for (const char c : written) reference += c == ' ' ? std::string("%20") : std::string(1, c);
  std::string origin = scheme_ + "://";
  if (!userinfo_.empty()) origin += userinfo_ + "@";
  origin += host_;
  if (!written_port_.empty()) origin += ":" + written_port_;
  const std::string with_query = path_ + (query_.empty() ? "" : "?" + query_);
  std::string absolute;
  if (reference.starts_with("//")) {
    absolute = scheme_ + ":" + reference;
  } else if (reference.starts_with('/')) {
    absolute = origin + reference;
  } else if (reference.empty() || reference.starts_with('#')) {
    absolute = origin + with_query + reference;
  } else if (reference.starts_with('?')) {
    absolute = origin + path_ + reference;
  } else {
    absolute = origin + path_.substr(0, path_.rfind('/') + 1) + reference;
  }
  auto joined = hierarchical(absolute);
  if (!joined) return invalid(written, "it cannot be resolved against " + href_);
  return joined;
}

}  // namespace tarvuno
