#include "bridge/bridge.hpp"

#include <type_traits>

#include "bridge/modules/event_module.hpp"
#include "core/log.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Compares without an early exit, so the time taken tells nothing about the key.
bool same_secret(std::string_view received, std::string_view expected) {
  if (received.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(received[i] ^ expected[i]);
  }
  return difference == 0;
}

// Takes the prefix out until none is left, also where taking one out joins two halves of another
// ("pluplugin:gin:" loses both), in one pass: the prefix is dropped the moment the kept text ends
// with it.
std::string without_plugin_prefixes(std::string_view cmd) {
  std::string kept;
  kept.reserve(cmd.size());
  for (const char c : cmd) {
    kept += c;
    if (kept.ends_with(kPluginPrefix)) kept.resize(kept.size() - kPluginPrefix.size());
  }
  return kept;
}

// A message the bridge turns away leaves its reason in the log, never its payload.
void log_refusal(const host::Window& window, const std::string& reason) {
  log::note(log::Level::Warning,
            "bridge: refused a message of window `" + window.label() + "`: " + reason);
}

json::Json size_payload(const host::PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

}  // namespace

Result<std::shared_ptr<Bridge>> Bridge::create(BridgeSettings settings, runtime::Runtime& runtime) {
  RunTokens tokens = TRY(RunTokens::generate());
  return create(std::move(settings), std::move(tokens), runtime);
}

std::shared_ptr<Bridge> Bridge::create(BridgeSettings settings, RunTokens tokens,
                                       runtime::Runtime& runtime) {
  return std::shared_ptr<Bridge>(new Bridge(std::move(settings), std::move(tokens), runtime));
}

Bridge::Bridge(BridgeSettings settings, RunTokens tokens, runtime::Runtime& runtime)
    : settings_(std::move(settings)),
      tokens_(std::move(tokens)),
      runtime_(runtime),
      events_(tokens_) {
  modules_.add(std::make_unique<EventModule>());
}

void Bridge::attach(std::shared_ptr<host::WindowHost> host) {
  host->set_page_handler(weak_from_this());
  events_.attach(host);
  host_ = std::move(host);
}

void Bridge::prepare_window(host::WindowSpec& spec, const std::vector<std::string>& labels) {
  host_->require_ui_thread();
  for (std::string& script : page_scripts(settings_.page, tokens_, labels, spec.config.label)) {
    spec.scripts.push_back(std::move(script));
  }
}

void Bridge::window_created(host::Window& window) {
  host_->require_ui_thread();
  events_.window_created(window);
  renew_document_scripts(window, false);
}

void Bridge::renew_document_scripts(const host::Window& changed, bool gone) {
  const std::vector<std::shared_ptr<host::Window>> windows = host_->windows();
  std::vector<std::string> labels;
  for (const auto& window : windows) {
    if (!gone || window.get() != &changed) labels.push_back(window->label());
  }
  for (const auto& window : windows) {
    if (window.get() == &changed) continue;
    // Fails only for a window already gone, which needs none.
    (void)window->set_document_scripts(
        page_scripts(settings_.page, tokens_, labels, window->label()));
  }
}

bool Bridge::key_matches(const InvokePayload& message) const {
  if (!message.invoke_key) {
    log::report(log::Level::Warning, "received ipc message without a __HOST_INVOKE_KEY__");
    return false;
  }
  if (!same_secret(*message.invoke_key, tokens_.invoke_key)) {
    // The page's value is quoted as JSON so it cannot forge further lines. The log file, which
    // outlives the run and may be read by others, keeps only its length: a value one character
    // off the key (a typing slip, a page's guess) would give most of the key away.
    const std::string line = "received ipc message with an unknown __HOST_INVOKE_KEY__ value";
    log::report(log::Level::Warning, line + ": " + json::dump(*message.invoke_key),
                line + " (" + std::to_string(message.invoke_key->size()) + " bytes, not logged)");
    return false;
  }
  return true;
}

const PageStanding& Bridge::standing_of(const host::Window& window,
                                        const host::NativeWindow& native) {
  const std::uint64_t document = native.document();
  const auto known = standings_.find(&window);
  if (known != standings_.end() && known->second.document == document) {
    return known->second.standing;
  }
  PageStanding standing =
      judge_page(settings_.app_url, settings_.remote_access, window.label(), native.url());
  if (standing.local && settings_.check_local_origin) {
    // A page on the application URL stands as the application's own only while its server is
    // the backend the application started.
    if (const Result<void> checked = settings_.check_local_origin(); !checked) {
      log::report(log::Level::Error, "bridge: the page at " + native.url() + " in window `" +
                                         window.label() +
                                         "` has no standing: " + checked.error().message);
      standing = PageStanding{.local = false,
                              .scope = nullptr,
                              .refusal = "The page at `" + native.url() +
                                         "` is not served by the application's backend"};
    }
  }
  KnownStanding& entry = standings_[&window];
  entry = {.document = document, .standing = std::move(standing)};
  return entry.standing;
}

void Bridge::handle_message(host::Window& window, std::string text) {
  host_->require_ui_thread();
  auto decoded = decode_invoke_payload(text);
  if (!decoded) {
    log_refusal(window, decoded.error().message);
    // A window that is gone has no console left to tell.
    (void)window.eval("console.error(" + json::dump(decoded.error().message) + ")",
                      window.native() ? std::optional(window.native()->document()) : std::nullopt);
    return;
  }
  InvokePayload message = std::move(*decoded);
  if (!key_matches(message)) return;

  // The document showing now is the one that posted: a load still on its way has not replaced it.
  const host::NativeWindow* native = window.native();
  if (native == nullptr) return;
  const std::uint64_t document = native->document();
  const PageStanding& standing = standing_of(window, *native);

  if (message.cmd == "__initialized") {
    page_loaded(window, message.payload);
    return;
  }

  Resolver resolver(window.shared_from_this(), document, message.callback, message.error);
  const auto refuse = [&](const std::string& reason) {
    log_refusal(window, reason);
    resolver.reject(reason);
  };
  if (standing.refused()) {
    refuse(standing.refusal);
  } else if (message.module) {
    if (!standing.allows_modules()) {
      refuse("Not allowed by the scope");
    } else {
      dispatch_to_module(window, std::move(message), std::move(resolver));
    }
  } else if (message.cmd.starts_with(kPluginPrefix)) {
    const std::string cmd = without_plugin_prefixes(message.cmd);
    const std::string plugin = cmd.substr(0, cmd.find('|'));
    if (!standing.allows_plugin(plugin)) {
      refuse("Not allowed by the scope");
    } else {
      dispatch_to_plugin(plugin, std::move(resolver));
    }
  } else {
    refuse("not implemented");
  }
}

void Bridge::page_loaded(host::Window& window, const json::Json& payload) {
  auto fields = json::Fields::of(payload, "PageLoadPayload");
  if (!fields) return;
  auto url = fields->required<std::string>("url");
  if (!url) return;
  if (settings_.on_page_load) settings_.on_page_load(window, *url);
  for (const auto& plugin : host_->plugins()) plugin->on_page_load(window, *url);
}

void Bridge::dispatch_to_module(host::Window& window, InvokePayload message, Resolver resolver) {
  message.payload["module"] = *message.module;
  auto command = modules_.decode(message.payload);
  if (!command) {
    log_refusal(window, command.error().message);
    resolver.reject(command.error().message);
    return;
  }
  auto task = [bridge = shared_from_this(), window = window.shared_from_this(),
               run = std::move(command->run), resolver = std::move(resolver)]() mutable {
    run(ModuleContext{.window = std::move(window),
                      .host = *bridge->host_,
                      .events = bridge->events_,
                      .runtime = bridge->runtime_},
        std::move(resolver));
  };
  switch (command->affinity) {
    case Affinity::Ui:
      task();
      break;
    case Affinity::WindowSequence:
      sequence_of(window).post(std::move(task));
      break;
    case Affinity::Pool:
      runtime_.spawn(std::move(task));
      break;
    case Affinity::Blocking:
      runtime_.spawn_blocking(std::move(task));
      break;
  }
}

runtime::Sequence& Bridge::sequence_of(const host::Window& window) {
  std::shared_ptr<runtime::Sequence>& sequence = sequences_[&window];
  if (!sequence) sequence = runtime::Sequence::create(runtime_);
  return *sequence;
}

void Bridge::dispatch_to_plugin(const std::string& plugin, Resolver resolver) {
  for (const auto& registered : host_->plugins()) {
    // No plugin of the host offers commands; the single-instance guard, the only plugin, leaves
    // every invocation unanswered.
    if (registered->name() == plugin) return;
  }
  log::note(log::Level::Warning,
            "bridge: refused a plugin message: plugin " + plugin + " not found");
  resolver.reject("plugin " + plugin + " not found");
}

void Bridge::handle_window_event(host::Window& window, const host::WindowEvent& event,
                                 host::WindowEventControl& control) {
  host_->require_ui_thread();
  // Window events have nobody to report a lost page to.
  auto emit = [&](std::string_view name, const json::Json& payload) {
    (void)events_.emit_from_window(window, name, payload);
  };
  std::visit(
      [&](const auto& change) {
        using Change = std::decay_t<decltype(change)>;
        if constexpr (std::is_same_v<Change, host::Resized>) {
          emit("host://resize", size_payload(change.size));
        } else if constexpr (std::is_same_v<Change, host::Moved>) {
          emit("host://move", {{"x", change.position.x}, {"y", change.position.y}});
        } else if constexpr (std::is_same_v<Change, host::CloseRequested>) {
          // The page that listens to its own close requests closes the window itself. Only the
          // document shown now can: one that has navigated away would hold the close for good.
          const host::NativeWindow* native = window.native();
          if (native && events_.has_page_listener(window.label(), window.label(),
                                                  "host://close-requested", native->document())) {
            control.prevent_close();
          }
          emit("host://close-requested", nullptr);
        } else if constexpr (std::is_same_v<Change, host::Destroyed>) {
          standings_.erase(&window);
          events_.window_destroyed(window);
          renew_document_scripts(window, true);
          // What the window sent runs to its end; nothing comes after it.
          sequences_.erase(&window);
        } else if constexpr (std::is_same_v<Change, host::Focused>) {
          emit(change.focused ? "host://focus" : "host://blur", nullptr);
        } else if constexpr (std::is_same_v<Change, host::ScaleFactorChanged>) {
          emit("host://scale-change",
               {{"scaleFactor", change.scale_factor}, {"size", size_payload(change.size)}});
        } else if constexpr (std::is_same_v<Change, host::ThemeChanged>) {
          emit("host://theme-changed", change.theme == host::Theme::Dark ? "dark" : "light");
        } else if constexpr (std::is_same_v<Change, host::FileDropHovered>) {
          emit("host://file-drop-hover", json::Json(change.paths));
        } else if constexpr (std::is_same_v<Change, host::FileDropped>) {
          for (const std::string& path : change.paths) file_access_scope_.allow(path);
          emit("host://file-drop", json::Json(change.paths));
        } else if constexpr (std::is_same_v<Change, host::FileDropCancelled>) {
          emit("host://file-drop-cancelled", nullptr);
        } else {
          static_assert(!sizeof(Change), "every window change has its event");
        }
      },
      event);
}

}  // namespace tarvuno::bridge
