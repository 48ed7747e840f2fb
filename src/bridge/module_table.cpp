/*
 * Keeps the modules in slots ordered as `kModuleNames` and decodes payloads through them.
 * `decode_payload` does the lookup and lets the module decode its message; `ModuleTable::decode`
 * then rewrites some failures into the refusals a page should read. That second step recognises
 * failures by their wording, so it depends on the text of unknown-variant errors.
 */
#include "bridge/module_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bridge/allowlist.hpp"

namespace tarvuno::bridge {
namespace {

std::size_t index_of(std::string_view name) {
  return static_cast<std::size_t>(std::find(kModuleNames.begin(), kModuleNames.end(), name) -
                                  kModuleNames.begin());
}

// A template because the array's type is a private alias of `ModuleTable`, which a free function
// cannot name but can deduce.
template <class Modules>
Result<ModuleCommand> decode_payload(const Modules& modules, const json::Json& payload) {
  auto fields = json::Fields::of(payload, "ModuleCommand");
  if (!fields) return std::unexpected(fields.error());
  auto name = fields->tag("module", {kModuleNames.begin(), kModuleNames.end()});
  if (!name) return std::unexpected(name.error());
  const Module* module = modules[index_of(*name)].get();
  if (module == nullptr) return fail(module_not_enabled(*name));
  const json::Json* message = fields->find("message");
  if (message == nullptr) return std::unexpected(json::missing_field("message"));
  return module->decode(*message);
}

// The name between the first two backticks of an "unknown variant `x`, …" text.
std::string_view unknown_name(std::string_view text) {
  const std::size_t open = text.find('`');
  // With no backtick at all, `open + 1` wraps to 0 and this search fails as well, so the result is
  // empty. In "unknown variant `x`" the backticks stand at 16 and 18, which leaves one character
  // from 17.
  const std::size_t close = text.find('`', open + 1);
  if (open == text.npos || close == text.npos) return {};
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

void ModuleTable::add(std::unique_ptr<Module> module) {
  const std::size_t index = index_of(module->name());
  // The bound is tested first, so an unknown name never indexes the array.
  if (index == kModuleNames.size() || modules_[index]) {
    std::fprintf(stderr, "bridge: module `%.*s` is unknown or added twice\n",
                 static_cast<int>(module->name().size()), module->name().data());
    std::abort();
  }
  modules_[index] = std::move(module);
}

Result<ModuleCommand> ModuleTable::decode(const json::Json& payload) const {
  auto command = decode_payload(modules_, payload);
  if (command) return command;
  const std::string& text = command.error().message;
  if (!text.starts_with("unknown variant")) return command;
  const std::string module = payload.value("module", "");
  // If the unknown name is the module field's own value, the module was refused; otherwise it was
  // a command inside the message.
  if (unknown_name(text) == module) return fail(module_not_enabled(module));
  if (module == "Window") return fail(not_allowed("window"));
  return command;
}

}  // namespace tarvuno::bridge
