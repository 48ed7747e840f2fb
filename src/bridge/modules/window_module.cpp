/*
 * Turns a page's window message into a command for the UI thread. Decoding yields a closure that
 * holds the arguments; the window is looked up, created or changed only when that closure runs,
 * against the context handed to it then. Each path through a closure answers the resolver once,
 * either by rejecting and returning early or by resolving at the end.
 */
#include "bridge/modules/window_module.hpp"

#include <optional>
#include <string>

#include "bridge/message.hpp"
#include "bridge/modules/window_config_decoding.hpp"
#include "bridge/modules/window_manage.hpp"
#include "host/window.hpp"
#include "host/window_url.hpp"

namespace tarvuno::bridge {
namespace {

// `createWebview`: refused when the label is taken, then when the description's page or label
// is not one a window may have; otherwise prepared and created like the configured windows. The
// host then tells every page of the new window.
ModuleCommand create_webview(host::WindowConfig config, Url app_url) {
  // Mutable because running it moves `config` out of the closure, so one command can create one
  // window.
  ModuleCommand command{[config = std::move(config), app_url = std::move(app_url)](
                            const ModuleContext& context, Resolver resolver) mutable {
    if (context.host.window(config.label)) {
      resolver.reject("a window with label `" + config.label + "` already exists");
      return;
    }
    if (auto checked = check_new_window(config); !checked) {
      resolver.reject(checked.error().message);
      return;
    }
    // Must come before `config` is moved into the spec, since it reads `config.url`. An address
    // that fails to resolve ends the command before the host is asked for a window.
    auto url = host::resolve_window_url(app_url, config.url);
    if (!url) {
      resolver.reject(url.error().message);
      return;
    }
    host::WindowSpec spec;
    spec.config = std::move(config);
    spec.url = url->href();
    auto created = context.host.create_window(std::move(spec));
    if (!created) {
      resolver.reject(created.error().message);
      return;
    }
    resolver.resolve(nullptr);
  }};
  command.affinity = Affinity::Ui;
  return command;
}

// `manage`: the window named by the label, or without one the window that asked.
ModuleCommand manage(std::optional<std::string> label, WindowOperation operation) {
  ModuleCommand command{[label = std::move(label), operation = std::move(operation)](
                            const ModuleContext& context, Resolver resolver) mutable {
    // An empty label counts as no label. The shared pointer keeps the window alive until the
    // operation has returned.
    const std::shared_ptr<host::Window> target =
        label && !label->empty() ? context.host.window(*label) : context.window;
    if (!target) {
      resolver.reject(std::string(host::kWindowGone));
      return;
    }
    auto answer = operation(*target);
    if (!answer) {
      resolver.reject(answer.error().message);
      return;
    }
    resolver.resolve(*answer);
  }};
  command.affinity = Affinity::Ui;
  return command;
}

// Both commands carry their arguments under `data`; a message without it fails here, before an
// argument is read.
Result<json::Fields> data_of(const json::Tagged& command, std::string_view struct_name) {
  const json::Json* data = command.fields.find("data");
  if (data == nullptr) return std::unexpected(json::missing_field("data"));
  return json::Fields::of(*data, struct_name);
}

}  // namespace

// A failure in any step is returned to the caller, so a command exists only once its whole message
// has been decoded.
Result<ModuleCommand> WindowModule::decode(const json::Json& message) const {
  const json::Tagged command =
      TRY(json::tagged(message, "WindowCommand", "cmd", {"createWebview", "manage"}));
  if (command.variant == "createWebview") {
    const json::Fields data = TRY(data_of(command, "CreateWebview"));
    host::WindowConfig config;
    TRY(data.read({json::field("options", config, decode_window_config).required()}));
    return create_webview(std::move(config), app_url_);
  }
  const json::Fields data = TRY(data_of(command, "Manage"));
  // Stays empty when the message gives no label, which `manage` takes as the asking window.
  std::optional<std::string> label;
  WindowOperation operation;
  TRY(data.read({
      json::field("label", label),
      json::field("cmd", operation, decode_window_operation).required(),
  }));
  return manage(std::move(label), std::move(operation));
}

// The incoming error is dropped, so the answer is built from the module's name alone.
Error WindowModule::refuse_unknown(Error) const {
  return Error(not_allowed("window"));
}

}  // namespace tarvuno::bridge
