#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_decode.hpp"
#include "core/result.hpp"

namespace tarvuno::bridge {

// One message a page posted to the bridge.
struct InvokePayload {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::optional<std::string> module;      // `__hostModule`
  std::optional<std::string> invoke_key;  // `__HOST_INVOKE_KEY__`
  json::Json payload;                     // every other field, in the order sent
};

// Fails with "JSON error: " and the parser's or decoder's message.
Result<InvokePayload> decode_invoke_payload(std::string_view text);

}  // namespace tarvuno::bridge
