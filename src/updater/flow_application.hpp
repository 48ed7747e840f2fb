#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/json_decode.hpp"
#include "core/result.hpp"

namespace tarvuno::updater {

// What the update flows need from the application. Every member may be called from any runtime
// thread and must be safe to call concurrently.
class FlowApplication {
 public:
  using Handler = std::function<void(const json::Json& payload)>;

  virtual ~FlowApplication() = default;

  // Delivers a `host://` event with its payload to every window.
  virtual void emit_to_all(const std::string& event, const json::Json& payload) = 0;
  // An application-wide listener that stays for the whole run and hears every occurrence,
  // whoever emits it.
  virtual void listen(const std::string& event, Handler handler) = 0;
  // Like `listen`, for the next occurrence only.
  virtual void listen_once(const std::string& event, Handler handler) = 0;
  // A blocking Yes/No question (kind info) owned by one open window, or by none when no window
  // exists; true for Yes. Called on a blocking-runtime thread, never on the event-loop thread.
  virtual bool ask(const std::string& title, const std::string& message) = 0;
};

// Turns verified package bytes into a running installer. On success a real installer ends the
// process and does not return; it returns only with an update error.
class Installer {
 public:
  virtual ~Installer() = default;
  virtual Result<void> install(std::span<const std::uint8_t> package, bool with_elevated_task) = 0;
};

}  // namespace tarvuno::updater
