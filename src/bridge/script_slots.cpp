/*
 * Replaces the slots of a template in one walk from left to right, copying the text between them
 * unchanged. Names and values must match up in both directions, and a mismatch ends the process
 * instead of yielding a broken script.
 */
#include "bridge/script_slots.hpp"

#include <cstdio>
#include <cstdlib>

namespace tarvuno::bridge {
namespace {

constexpr std::string_view kOpen = "__SLOT_";
constexpr std::string_view kClose = "__";

[[noreturn]] void defect(std::string_view what, std::string_view name) {
  std::fprintf(stderr, "page script template: %.*s `%.*s`\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace

std::string fill_slots(std::string_view script, const std::vector<ScriptSlot>& slots) {
  std::vector<bool> used(slots.size(), false);
  std::string filled;
  filled.reserve(script.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t open = script.find(kOpen, at);
    if (open == script.npos) break;
    const std::size_t name_start = open + kOpen.size();
    // The first `__` after the opening ends the name, so a slot's name cannot contain two
    // underscores in a row.
    const std::size_t close = script.find(kClose, name_start);
    if (close == script.npos) defect("unterminated slot", script.substr(open, 32));
    const std::string_view name = script.substr(name_start, close - name_start);
    std::size_t index = 0;
    while (index < slots.size() && slots[index].name != name) ++index;
    if (index == slots.size()) defect("no value for slot", name);
    // A slot may occur several times; each occurrence gets the same text.
    used[index] = true;
    filled.append(script, at, open - at);
    filled += slots[index].text;
    at = close + kClose.size();
  }
  filled.append(script, at);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // A second value with the same name ends here too, because the search above stops at the
    // first.
    if (!used[i]) defect("no slot for value", slots[i].name);
  }
  return filled;
}

}  // namespace tarvuno::bridge
