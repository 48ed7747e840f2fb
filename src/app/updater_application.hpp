#pragma once

#include <memory>

#include "bridge/bridge.hpp"
#include "host/window_host.hpp"
#include "updater/flow_application.hpp"

namespace tarvuno::app {

// What the update flows see of the application: its events and its message dialogs.
class UpdaterApplication final : public updater::FlowApplication {
 public:
  UpdaterApplication(host::WindowHost& host, std::shared_ptr<bridge::Bridge> bridge)
      : host_(host.shared_from_this()), bridge_(std::move(bridge)) {}

  void emit_to_all(const std::string& event, const json::Json& payload) override;
  void listen(const std::string& event, Handler handler) override;
  void listen_once(const std::string& event, Handler handler) override;
  bool ask(const std::string& title, const std::string& message) override;

 private:
  std::shared_ptr<host::WindowHost> host_;
  std::shared_ptr<bridge::Bridge> bridge_;
};

}  // namespace tarvuno::app
