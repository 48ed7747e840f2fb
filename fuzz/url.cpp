// URLs: a base on the first line, a reference on the rest. What parses is normalised for good:
// its text parses back to the same URL with the same parts, its scheme and host are in lower
// case, and a reference resolved against it is such a URL too.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/fatal.hpp"
#include "core/url.hpp"

using namespace tarvuno;

namespace {

void check_normalised(const Url& url) {
  const auto again = Url::parse(url.href());
  CHECK(again.has_value(), "a parsed URL's text does not parse");
  CHECK(again->href() == url.href(), "a parsed URL's text parses to another text");
  CHECK(again->scheme() == url.scheme() && again->host() == url.host() &&
            again->port() == url.port() && again->path() == url.path() &&
            again->query() == url.query(),
        "a parsed URL's text parses to other parts");
  CHECK(url.same_origin(*again), "a URL is not of its own origin");
  const auto upper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
  CHECK(std::ranges::none_of(url.scheme(), upper) && std::ranges::none_of(url.host(), upper),
        "a scheme or host is not in lower case");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const auto base = Url::parse(input.substr(0, line_end));
  if (!base) return 0;
  check_normalised(*base);
  if (line_end == std::string_view::npos) return 0;
  if (const auto joined = base->join(input.substr(line_end + 1))) check_normalised(*joined);
  return 0;
}
