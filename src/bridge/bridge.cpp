#include "bridge/bridge.hpp"

#include "bridge/modules/event_module.hpp"
#include "host/window.hpp"
#include "host/window_host.hpp"

namespace tarvuno::bridge {

Result<std::shared_ptr<Bridge>> Bridge::create(BridgeSettings settings) {
  auto tokens = RunTokens::generate();
  if (!tokens) return std::unexpected(tokens.error());
  return create(std::move(settings), std::move(*tokens));
}

std::shared_ptr<Bridge> Bridge::create(BridgeSettings settings, RunTokens tokens) {
  return std::shared_ptr<Bridge>(new Bridge(std::move(settings), std::move(tokens)));
}

Bridge::Bridge(BridgeSettings settings, RunTokens tokens)
    : settings_(std::move(settings)), tokens_(std::move(tokens)), events_(tokens_) {
  modules_.add(std::make_unique<EventModule>());
}

void Bridge::attach(host::WindowHost& host) {
  host_ = &host;
  events_.attach(host);
  std::weak_ptr<Bridge> weak = weak_from_this();
  host.set_message_handler([weak](host::Window& window, std::string text) {
    if (auto bridge = weak.lock()) bridge->handle_message(window, text);
  });
  host.set_window_preparer([weak](host::WindowSpec& spec, const std::vector<std::string>& labels) {
    if (auto bridge = weak.lock()) bridge->prepare_window(spec, labels);
  });
  host.add_window_event_listener([weak](host::Window& window, const host::WindowEvent& event,
                                        host::WindowEventControl& control) {
    if (auto bridge = weak.lock()) bridge->handle_window_event(window, event, control);
  });
}

void Bridge::prepare_window(host::WindowSpec& spec, const std::vector<std::string>& labels) const {
  for (std::string& script : page_scripts(settings_.page, tokens_, labels, spec.config.label)) {
    spec.scripts.push_back(std::move(script));
  }
}

}  // namespace tarvuno::bridge
