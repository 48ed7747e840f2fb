#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvuno::bridge {

// The script that hands `json` (compact JSON text) to the page's callback `_<callback_id>`, or
// warns in the console when the page no longer has it.
std::string reply_script(std::uint64_t callback_id, std::string_view json);

// How `json` is written into a script: large objects and arrays as a `JSON.parse('…')` call,
// which engines parse faster than the same literal.
std::string script_argument(std::string_view json);

}  // namespace tarvuno::bridge
