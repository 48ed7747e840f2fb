#pragma once

// The bridge on a window host whose platform records what happens (support/recording_platform).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.hpp"
#include "host/platform.hpp"
#include "host/window.hpp"
#include "host/window_host.hpp"
#include "runtime/runtime.hpp"
#include "support/recording_platform.hpp"

namespace tarvuno::bridge::testing {

using test_host::RecordingWindow;
using test_host::ScriptLog;
using test_host::TestPlatform;

// The bridge attached to a running host with the windows `labels`, all showing `page_url`.
class TestShell {
 public:
  static constexpr std::string_view kKey = "0123456789abcdefghij";
  static constexpr std::string_view kEmitFunction = "11111111-2222-4333-8444-555555555555";
  static constexpr std::string_view kListeners = "66666666-7777-4888-9999-aaaaaaaaaaaa";

  explicit TestShell(std::vector<std::string> labels, BridgeSettings settings = default_settings(),
                     std::vector<std::shared_ptr<host::Plugin>> plugins = {});
  ~TestShell();

  static BridgeSettings default_settings();

  Bridge& bridge() { return *bridge_; }
  runtime::Runtime& runtime() { return runtime_; }
  host::WindowHost& host() { return *host_; }
  TestPlatform& platform() { return *platform_; }
  std::shared_ptr<host::Window> window(const std::string& label) { return host_->window(label); }
  RecordingWindow& native(const std::string& label);

  // Runs `task` on the UI thread and waits for it.
  void on_ui(const std::function<void()>& task);
  // Hands `text` to the host as if the page of `label` had posted it.
  void post_message(const std::string& label, const std::string& text);
  // Reports `event` for `label` through the host; answers whether a close was prevented.
  bool report(const std::string& label, const host::WindowEvent& event);

  // A complete message with the right key: `fields` are added to the envelope.
  static std::string message(std::uint64_t callback, std::uint64_t error, const json::Json& fields);

  // What the page of `label` is answered for a message of `fields` with the callbacks `id`
  // (resolve) and `id + 1` (reject): whether it resolved, and the value. None within `timeout`.
  struct Reply {
    bool resolved = false;
    json::Json value;
  };
  std::optional<Reply> call(const std::string& label, std::uint64_t id, const json::Json& fields,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  // Last to go: the tasks still at work when the shell ends hold what they use.
  runtime::Runtime runtime_;
  TestPlatform* platform_;
  std::shared_ptr<host::WindowHost> host_;
  std::shared_ptr<Bridge> bridge_;
  std::thread ui_;
};

}  // namespace tarvuno::bridge::testing
