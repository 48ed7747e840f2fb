/*
 * Sends a message's answer back to the page and turns module payloads into commands. `add` files
 * each module in the slot its name has in `kModuleNames`, and `decode` finds that slot again from
 * the payload's "module" tag, then hands the "message" field to the module. A module must
 * therefore be added before its messages are decoded, or the page reads that it is not enabled.
 */
#include "bridge/module.hpp"

#include <algorithm>
#include <vector>

#include "bridge/message.hpp"
#include "bridge/scripts.hpp"
#include "core/fatal.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

// An unknown name gives `kModuleNames.size()`, one past the last slot, so "Window" is 1 and a
// stranger is 6. `add` checks for that before it indexes.
std::size_t index_of(std::string_view name) {
  return static_cast<std::size_t>(std::find(kModuleNames.begin(), kModuleNames.end(), name) -
                                  kModuleNames.begin());
}

}  // namespace

void Resolver::answer(std::uint64_t callback_id, const json::Json& value) {
  if (answered_) return;
  // Set before the script is sent, so an answer that fails to arrive still uses up the resolver.
  answered_ = true;
  // The page learns nothing more when its window is gone; there is nobody left to tell.
  (void)window_->eval(reply_script(callback_id, json::dump(value)), document_);
}

void ModuleTable::add(std::unique_ptr<Module> module) {
  const std::size_t index = index_of(module->name());
  CHECK(index < kModuleNames.size() && !modules_[index],
        "bridge: module `" + std::string(module->name()) + "` is unknown or added twice");
  modules_[index] = std::move(module);
}

Result<ModuleCommand> ModuleTable::decode(const json::Json& payload) const {
  const json::Fields fields = TRY(json::Fields::of(payload, "ModuleCommand"));
  auto tag = fields.tag("module", {kModuleNames.begin(), kModuleNames.end()});
  if (!tag && tag.error().is(json::DecodeFault::UnknownVariant)) {
    return fail(module_not_enabled(tag.error().subject));
  }
  const std::string name = TRY(std::move(tag));
  const Module* module = modules_[index_of(name)].get();
  if (module == nullptr) return fail(module_not_enabled(name));
  const json::Json* message = fields.find("message");
  if (message == nullptr) return std::unexpected(json::missing_field("message"));
  auto command = module->decode(*message);
  if (command || !command.error().is(json::DecodeFault::UnknownVariant)) return command;
  // A command named like its module, such as "Dialog" sent to Dialog, reads as a module that is
  // not enabled; other unknown commands get the module's own refusal.
  if (command.error().subject == name) return fail(module_not_enabled(name));
  return std::unexpected(module->refuse_unknown(std::move(command.error())));
}

}  // namespace tarvuno::bridge
