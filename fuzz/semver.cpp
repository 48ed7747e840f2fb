// Semantic versions: one per line, at most two. Parsing is strict, so a version prints back to
// the text it was read from, and two versions compare as their texts say.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/fatal.hpp"
#include "core/semver.hpp"
#include "text/encoding.hpp"

using namespace tarvuno;

namespace {

Result<Version> read(std::string_view text) {
  auto version = Version::parse(text);
  if (!version) {
    CHECK(!text::is_utf8(text) || text::is_utf8(version.error().message),
          "an error about UTF-8 text is not UTF-8");
    return version;
  }
  CHECK(version->to_string() == text, "a version does not print back to its text");
  return version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const auto a = read(input.substr(0, line_end));
  if (line_end == std::string_view::npos) return 0;
  const auto b = read(input.substr(line_end + 1));
  if (!a || !b) return 0;
  CHECK((*a <=> *b) == (0 <=> (*b <=> *a)), "the order is not antisymmetric");
  CHECK((*a == *b) == (a->to_string() == b->to_string()), "different texts compare equal");
  return 0;
}
