#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_decode.hpp"

namespace tarvuno::bridge {

// A named hole in a script template, written `__SLOT_<NAME>__` so the template stays valid
// JavaScript. Values are JSON literals or script fragments inserted as they are.
struct ScriptSlot {
  std::string_view name;
  std::string text;

  static ScriptSlot json(std::string_view name, const json::Json& value) {
    return {name, value.dump()};
  }
  static ScriptSlot code(std::string_view name, std::string text) {
    return {name, std::move(text)};
  }
};

// Fills every slot of `script` in one pass; inserted text is never scanned again. A slot the
// template names without a value, or a value no slot takes, is a defect of the build and stops
// the process.
std::string fill_slots(std::string_view script, const std::vector<ScriptSlot>& slots);

}  // namespace tarvuno::bridge
