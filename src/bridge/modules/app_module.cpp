/*
 * Answers a page's questions about the application's name and version and the host's version.
 * `decode` copies the value into the command, which resolves with it at once on the UI thread.
 */
#include "bridge/modules/app_module.hpp"

#include "bridge/host_version.hpp"
#include "bridge/message.hpp"

namespace tarvuno::bridge {
namespace {

ModuleCommand answer(std::string value) {
  return {.run = [value = std::move(value)](const ModuleContext&,
                                            Resolver resolver) { resolver.resolve(value); },
          .affinity = Affinity::Ui};
}

}  // namespace

Result<ModuleCommand> AppModule::decode(const json::Json& message) const {
  const json::Tagged command =
      TRY(json::tagged(message, "AppCommand", "cmd",
                       {"getAppVersion", "getAppName", "getHostVersion", "show", "hide"}));
  if (command.variant == "getAppVersion") return answer(info_.version);
  if (command.variant == "getAppName") return answer(info_.name);
  if (command.variant == "getHostVersion") return answer(std::string(kHostVersion));
  // Only "show" and "hide" get this far, refused as "app > show" or "app > hide"; names outside
  // the list have already failed in `tagged`.
  return fail(not_allowed("app > " + command.variant));
}

}  // namespace tarvuno::bridge
