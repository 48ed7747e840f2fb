// The one JSON parse helper and the typed decoders every subsystem reads JSON through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatal.hpp"
#include "core/json_decode.hpp"
#include "text/encoding.hpp"

using namespace tarvuno;

namespace {

template <class T>
void decode_as(const json::Json& value) {
  auto decoded = json::as<T>(value);
  if (!decoded) CHECK(text::is_utf8(decoded.error().message), "a decoder error is not UTF-8");
}

void decode_as_every_type(const json::Json& value) {
  decode_as<std::string>(value);
  decode_as<bool>(value);
  decode_as<std::uint64_t>(value);
  decode_as<std::uint32_t>(value);
  decode_as<std::int32_t>(value);
  decode_as<double>(value);
  decode_as<std::vector<std::string>>(value);
  auto tagged = json::tagged(value, "Message", "type", {"listen", "emit"});
  if (tagged) {
    (void)tagged->fields.optional<std::string>("event");
    (void)tagged->fields.required<std::uint32_t>("handler");
  } else {
    CHECK(text::is_utf8(tagged.error().message), "a decoder error is not UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto value = json::parse(input);
  if (!value) return 0;

  const std::string dumped = json::dump(*value);
  CHECK(text::is_utf8(dumped), "dumped JSON is not UTF-8");
  auto again = json::parse(dumped);
  CHECK(again && *again == *value, "dumped JSON does not parse back to the same value");

  decode_as_every_type(*value);
  if (value->is_structured()) {
    for (const json::Json& member : *value) decode_as_every_type(member);
  }
  return 0;
}
