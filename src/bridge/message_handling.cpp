// Everything that happens to one text a page posted, on the UI thread.
#include <cstdio>

#include "bridge/bridge.hpp"
#include "bridge/page_standing.hpp"
#include "host/window.hpp"
#include "host/window_host.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::bridge {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Compares without an early exit, so the time taken tells nothing about the key.
bool same_secret(std::string_view received, std::string_view expected) {
  // The loop below indexes both views by `expected.size()`, so unequal lengths must be turned away
  // before it starts.
  if (received.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A bit once set stays set, so the result is zero only when every byte pair agrees: 'a'
    // against 'b' leaves 0x03, whatever follows.
    difference |= static_cast<unsigned char>(received[i] ^ expected[i]);
  }
  return difference == 0;
}

std::string without_plugin_prefixes(std::string cmd) {
  // Each search starts again from the front, so a prefix that an erasure puts together goes too:
  // "plugplugin:in:x" becomes "plugin:x", then "x". Every pass shortens the string, which ends the
  // loop.
  for (std::size_t at; (at = cmd.find(kPluginPrefix)) != cmd.npos;) {
    cmd.erase(at, kPluginPrefix.size());
  }
  return cmd;
}

}  // namespace

// A missing key and a wrong one both end in false with a line on stderr. The page is told nothing,
// because `handle_message` then returns without making a resolver.
bool Bridge::key_matches(const InvokePayload& message) const {
  if (!message.invoke_key) {
    std::fputs("received ipc message without a __HOST_INVOKE_KEY__\n", stderr);
    return false;
  }
  if (!same_secret(*message.invoke_key, tokens_.invoke_key)) {
    // The page's value is quoted as JSON so it cannot forge further lines.
    std::fprintf(stderr, "received ipc message with an unknown __HOST_INVOKE_KEY__ value: %s\n",
                 json::Json(*message.invoke_key)
                     .dump(-1, ' ', false, json::Json::error_handler_t::replace)
                     .c_str());
    return false;
  }
  return true;
}

void Bridge::handle_message(host::Window& window, const std::string& text) {
  auto decoded = decode_invoke_payload(text);
  // Text that does not decode yields no callback ids to answer through, so the error goes to the
  // page's console instead.
  if (!decoded) {
    // The parser quotes what it read, which may be any bytes.
    const std::string literal = json::Json(decoded.error().message)
                                    .dump(-1, ' ', false, json::Json::error_handler_t::replace);
    (void)window.eval("console.error(" + literal + ")");
    return;
  }
  InvokePayload message = std::move(*decoded);
  if (!key_matches(message)) return;

  const std::string page_url = window.url().value_or("");
  const PageStanding standing =
      judge_page(settings_.app_url, settings_.remote_access, window.label(), page_url);

  // The load notice gets no reply, so it is dealt with before a resolver exists.
  if (message.cmd == "__initialized") {
    page_loaded(window, message.payload);
    return;
  }

  Resolver resolver(window.shared_from_this(), message.callback, message.error);
  // This test has to come first: `allows_modules` reads through `scope` for a page that is not
  // local, and a refused page has a null one.
  if (standing.refused()) {
    resolver.reject(standing.refusal);
  } else if (message.module) {
    if (!standing.allows_modules()) {
      resolver.reject(std::string("Not allowed by the scope"));
    } else {
      dispatch_to_module(window, std::move(message), std::move(resolver));
    }
  } else if (message.cmd.starts_with(kPluginPrefix)) {
    const std::string cmd = without_plugin_prefixes(message.cmd);
    // "plugin:store|get" has become "store|get" by now and gives "store". Without a '|', `find`
    // returns npos and the whole string is the plugin's name.
    const std::string plugin = cmd.substr(0, cmd.find('|'));
    if (!standing.allows_plugin(plugin)) {
      resolver.reject(std::string("Not allowed by the scope"));
    } else {
      dispatch_to_plugin(plugin, std::move(resolver));
    }
  } else {
    resolver.reject(std::string("not implemented"));
  }
}

// A payload without a readable "url" is dropped silently. Otherwise the application's hook, if one
// is set, runs before the plugins, which follow in the host's order.
void Bridge::page_loaded(host::Window& window, const json::Json& payload) {
  auto fields = json::Fields::of(payload, "PageLoadPayload");
  if (!fields) return;
  auto url = fields->required<std::string>("url");
  if (!url) return;
  if (settings_.on_page_load) settings_.on_page_load(window, *url);
  for (const auto& plugin : host_->plugins()) plugin->on_page_load(window, *url);
}

void Bridge::dispatch_to_module(host::Window& window, InvokePayload message, Resolver resolver) {
  // `ModuleTable::decode` chooses the module by the payload's "module" field, so the name kept
  // apart in `message.module` is written back first.
  message.payload["module"] = *message.module;
  auto command = modules_.decode(message.payload);
  if (!command) {
    resolver.reject(command.error().message);
    return;
  }
  // The task holds shared ownership of the bridge and the window, so both outlive this call until
  // the task has run.
  auto task = [bridge = shared_from_this(), window = window.shared_from_this(),
               run = std::move(command->run),
               resolver = std::make_shared<Resolver>(std::move(resolver))]() mutable {
    run(ModuleContext{*bridge, std::move(window)}, std::move(*resolver));
  };
  if (command->blocking) {
    runtime::shared().spawn_blocking(std::move(task));
  } else {
    runtime::shared().spawn(std::move(task));
  }
}

void Bridge::dispatch_to_plugin(const std::string& plugin, Resolver resolver) {
  for (const auto& registered : host_->plugins()) {
    // No plugin of the host offers commands; the single-instance guard, the only plugin, leaves
    // every invocation unanswered.
    if (registered->name() == plugin) return;
  }
  // Reached only when no registered name matched, for example with "plugin store not found".
  resolver.reject("plugin " + plugin + " not found");
}

}  // namespace tarvuno::bridge
