#pragma once

// A window host's platform for tests: the UI thread is a plain thread draining a queue, and each
// window records the scripts evaluated in its page.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/platform.hpp"

namespace tarvuno::test_host {

// The scripts evaluated in one window, kept after the window is gone.
class ScriptLog {
 public:
  void add(const std::string& script);
  std::vector<std::string> scripts() const;
  // Waits until a script satisfying `match` was evaluated; false after `timeout`.
  bool wait_for(const std::function<bool(const std::string&)>& match,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable evaluated_;
  std::vector<std::string> scripts_;
};

// The window operations of every window, in the order performed, as "<label> <operation>".
class OperationLog {
 public:
  void add(std::string operation);
  std::vector<std::string> operations() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
};

class RecordingWindow final : public host::NativeWindow {
 public:
  RecordingWindow(const host::WindowSpec& spec, host::NativeCallbacks callbacks,
                  std::shared_ptr<ScriptLog> log, std::shared_ptr<OperationLog> operations)
      : label_(spec.config.label),
        url_(spec.url),
        visible_(spec.config.visible),
        callbacks_(std::move(callbacks)),
        log_(std::move(log)),
        operations_(std::move(operations)) {}

  void show() override {
    visible_ = true;
    record("show");
  }
  void hide() override {
    visible_ = false;
    record("hide");
  }
  void maximize() override { record("maximize"); }
  void unmaximize() override { record("unmaximize"); }
  void minimize() override { record("minimize"); }
  void set_decorations(bool on) override { record(on ? "decorations on" : "decorations off"); }
  void set_title(const std::string&) override {}
  void destroy() override {
    record("destroy");
    visible_ = false;
    host::WindowEventControl control;
    callbacks_.on_event(host::Destroyed{}, control);
  }
  bool is_visible() const override { return visible_; }
  bool is_maximized() const override { return false; }
  bool is_decorated() const override { return true; }
  double scale_factor() const override { return 1; }
  host::PhysicalSize inner_size() const override { return {}; }
  host::PhysicalPosition outer_position() const override { return {}; }
  host::NativeHandle native_handle() const override { return nullptr; }
  void reload() override { record("reload"); }
  std::string url() const override { return url_; }
  std::uint64_t document() const override { return document_; }
  void evaluate_script(const std::string& script) override { log_->add(script); }
  void evaluate_script_then(const std::string& script,
                            std::move_only_function<void()> done) override {
    log_->add(script);
    if (holding_) {
      held_.push_back(std::move(done));
    } else {
      done();
    }
  }

  // From now on evaluations stay in flight until `finish_held` reports them run.
  void hold_evaluations() { holding_ = true; }
  // Reports the evaluations in flight as run, in order; those they start stay held.
  void finish_held() {
    std::deque<std::move_only_function<void()>> finished;
    finished.swap(held_);
    for (auto& done : finished) done();
  }

  // A new document at `url`.
  void set_url(std::string url) {
    url_ = std::move(url);
    ++document_;
  }
  host::NativeCallbacks& callbacks() { return callbacks_; }

  std::vector<std::string> scripts() const { return log_->scripts(); }
  bool wait_for(const std::function<bool(const std::string&)>& match,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    return log_->wait_for(match, timeout);
  }

 private:
  void record(const std::string& operation) { operations_->add(label_ + " " + operation); }

  std::string label_;
  std::string url_;
  bool visible_;
  std::uint64_t document_ = 1;
  bool holding_ = false;
  std::deque<std::move_only_function<void()>> held_;
  host::NativeCallbacks callbacks_;
  std::shared_ptr<ScriptLog> log_;
  std::shared_ptr<OperationLog> operations_;
};

class TestPlatform final : public host::Platform {
 public:
  Result<void> init(const host::HostSettings&) override;
  void post(std::function<void()> task) override;
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  Result<std::unique_ptr<host::NativeWindow>> create_window(
      const host::WindowSpec& spec, host::NativeCallbacks callbacks) override;
  void run() override;
  void quit() override;

  // The specs of the windows created so far, in order.
  std::vector<host::WindowSpec> created() const;
  // The scripts evaluated in the last window created with `label`.
  std::shared_ptr<ScriptLog> log(const std::string& label) const;
  std::vector<std::string> operations() const { return operations_->operations(); }

 private:
  std::thread::id ui_thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool quitting_ = false;
  std::vector<host::WindowSpec> created_;
  std::vector<std::pair<std::string, std::shared_ptr<ScriptLog>>> logs_;
  std::shared_ptr<OperationLog> operations_ = std::make_shared<OperationLog>();
};

}  // namespace tarvuno::test_host
