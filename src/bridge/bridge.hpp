#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_settings.hpp"
#include "bridge/events.hpp"
#include "bridge/file_access_scope.hpp"
#include "bridge/invoke_payload.hpp"
#include "bridge/module_table.hpp"
#include "bridge/run_tokens.hpp"
#include "core/result.hpp"
#include "host/window_event.hpp"
#include "host/window_spec.hpp"

namespace tarvuno::host {
class Window;
class WindowHost;
}  // namespace tarvuno::host

namespace tarvuno::bridge {

// The host side of the script bridge: the page scripts of every window, the handling of every
// message a page posts, the modules, and the events between host and pages. One per process.
class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  // Draws the run's invoke key and script names; fails with "failed to generate invoke key".
  static Result<std::shared_ptr<Bridge>> create(BridgeSettings settings);
  static std::shared_ptr<Bridge> create(BridgeSettings settings, RunTokens tokens);

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Becomes the host's message handler and window preparer and adds its window-event listener;
  // call it before anyone else adds a window-event listener, so the bridge hears events first.
  void attach(host::WindowHost& host);

  // Offers one more module to pages; before the host runs.
  void add_module(std::unique_ptr<Module> module) { modules_.add(std::move(module)); }

  Events& events() { return events_; }
  FileAccessScope& file_access_scope() { return file_access_scope_; }
  const BridgeSettings& settings() const { return settings_; }
  host::WindowHost& host() const { return *host_; }

  // For the Window module once it has created `window`.
  void window_created(const host::Window& window) { events_.window_created(window); }

  // The host's hooks; public so the unit tests can drive them.
  void handle_message(host::Window& window, const std::string& text);
  void prepare_window(host::WindowSpec& spec, const std::vector<std::string>& labels) const;
  void handle_window_event(host::Window& window, const host::WindowEvent& event,
                           host::WindowEventControl& control);

 private:
  Bridge(BridgeSettings settings, RunTokens tokens);

  bool key_matches(const InvokePayload& message) const;
  void page_loaded(host::Window& window, const json::Json& payload);
  void dispatch_to_module(host::Window& window, InvokePayload message, Resolver resolver);
  void dispatch_to_plugin(const std::string& plugin, Resolver resolver);

  const BridgeSettings settings_;
  const RunTokens tokens_;
  host::WindowHost* host_ = nullptr;
  ModuleTable modules_;
  Events events_;
  FileAccessScope file_access_scope_;
};

}  // namespace tarvuno::bridge
