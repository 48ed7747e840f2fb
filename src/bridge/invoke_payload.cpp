/*
 * Turns the text of a page message into an InvokePayload by parsing the JSON and then decoding its
 * fields. The envelope fields are read by name and type, and whatever is left becomes the payload.
 * Failures come back as error results from either step.
 */
#include "bridge/invoke_payload.hpp"

#include <algorithm>
#include <array>

namespace tarvuno::bridge {
namespace {

// Has to list the same names decode_fields reads, or an envelope field would turn up in the
// payload too.
constexpr std::array<std::string_view, 5> kEnvelopeFields = {"cmd", "callback", "error",
                                                             "__hostModule", "__HOST_INVOKE_KEY__"};

Result<InvokePayload> decode_fields(const json::Json& value) {
  auto fields = json::Fields::of(value, "InvokePayload");
  if (!fields) return std::unexpected(fields.error());
  // Each field is checked before the next is read, so with several bad fields the first in this
  // order is reported.
  auto cmd = fields->required<std::string>("cmd");
  if (!cmd) return std::unexpected(cmd.error());
  auto callback = fields->required<std::uint64_t>("callback");
  if (!callback) return std::unexpected(callback.error());
  auto error = fields->required<std::uint64_t>("error");
  if (!error) return std::unexpected(error.error());
  auto module = fields->optional<std::string>("__hostModule");
  if (!module) return std::unexpected(module.error());
  auto key = fields->optional<std::string>("__HOST_INVOKE_KEY__");
  if (!key) return std::unexpected(key.error());

  // Starts as an empty object, not null, for messages with envelope fields alone. From `cmd`,
  // `callback`, `error` and `path`, only `path` is copied.
  json::Json payload = json::Json::object();
  for (const auto& [name, field] : value.items()) {
    if (std::find(kEnvelopeFields.begin(), kEnvelopeFields.end(), name) == kEnvelopeFields.end()) {
      payload[name] = field;
    }
  }
  return InvokePayload{std::move(*cmd),    *callback,       *error,
                       std::move(*module), std::move(*key), std::move(payload)};
}

}  // namespace

Result<InvokePayload> decode_invoke_payload(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail("JSON error: " + value.error().message);
  auto decoded = decode_fields(*value);
  if (!decoded) return fail("JSON error: " + decoded.error().message);
  return decoded;
}

}  // namespace tarvuno::bridge
