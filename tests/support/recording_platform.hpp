#pragma once

// A window host's platform for tests: the UI thread is a plain thread draining a queue, and each
// window records the scripts evaluated in its page.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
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
  // Waits until at least `count` scripts were evaluated; false after `timeout`.
  bool wait_for_count(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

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

// What a recording window holds; tests may set it to shape what the getters answer.
struct RecordedState {
  bool visible = true;
  bool maximized = false, minimized = false, fullscreen = false, focused = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool devtools_open = false;
  std::string title;
  host::Theme theme = host::Theme::Light;
  double scale_factor = 1;
  host::PhysicalSize inner_size, outer_size;
  host::PhysicalPosition inner_position, outer_position;
  std::vector<host::Monitor> monitors;
};

// A native window that records every operation, with its arguments, as "<label> <operation>".
class RecordingWindow final : public host::NativeWindow {
 public:
  RecordingWindow(const host::WindowSpec& spec, host::NativeCallbacks callbacks,
                  std::shared_ptr<ScriptLog> log, std::shared_ptr<OperationLog> operations);

  void show() override;
  void hide() override;
  void maximize() override;
  void unmaximize() override;
  void minimize() override;
  void unminimize() override;
  void set_fullscreen(bool fullscreen) override;
  void set_focus() override;
  void request_user_attention(std::optional<host::UserAttention> attention) override;
  void destroy() override;
  bool is_visible() const override { return mine(state.visible); }
  bool is_maximized() const override { return mine(state.maximized); }
  bool is_minimized() const override { return mine(state.minimized); }
  bool is_fullscreen() const override { return mine(state.fullscreen); }
  bool is_focused() const override { return mine(state.focused); }

  void set_decorations(bool on) override;
  void set_title(const std::string& title) override;
  void set_resizable(bool resizable) override;
  void set_maximizable(bool maximizable) override;
  void set_minimizable(bool minimizable) override;
  void set_closable(bool closable) override;
  void set_always_on_top(bool always_on_top) override;
  void set_skip_taskbar(bool skip) override;
  void set_content_protected(bool protect) override;
  void set_icon(const host::WindowIcon& icon) override;
  bool is_decorated() const override { return mine(state.decorated); }
  bool is_resizable() const override { return mine(state.resizable); }
  bool is_maximizable() const override { return mine(state.maximizable); }
  bool is_minimizable() const override { return mine(state.minimizable); }
  bool is_closable() const override { return mine(state.closable); }
  std::string title() const override { return mine(state.title); }
  host::Theme theme() const override { return mine(state.theme); }

  double scale_factor() const override { return mine(state.scale_factor); }
  host::PhysicalSize inner_size() const override { return mine(state.inner_size); }
  host::PhysicalSize outer_size() const override { return mine(state.outer_size); }
  host::PhysicalPosition inner_position() const override { return mine(state.inner_position); }
  host::PhysicalPosition outer_position() const override { return mine(state.outer_position); }
  void set_inner_size(host::PhysicalSize size) override;
  void set_min_inner_size(std::optional<host::PhysicalSize> size) override;
  void set_max_inner_size(std::optional<host::PhysicalSize> size) override;
  void set_outer_position(host::PhysicalPosition position) override;
  void center() override;
  std::optional<host::Monitor> current_monitor() const override;
  std::optional<host::Monitor> primary_monitor() const override;
  std::vector<host::Monitor> available_monitors() const override { return mine(state.monitors); }

  Result<void> set_cursor_grab(bool grab) override;
  void set_cursor_visible(bool visible) override;
  void set_cursor_icon(host::CursorIcon icon) override;
  Result<void> set_cursor_position(host::PhysicalPosition position) override;
  void set_ignore_cursor_events(bool ignore) override;
  Result<void> start_dragging() override;

  const std::string& label() const { return label_; }

  void evaluate_script(const std::string& script) override { log_->add(mine(script)); }
  std::string url() const override { return mine(url_); }
  std::uint64_t document() const override { return mine(document_); }
  void evaluate_script_then(const std::string& script,
                            std::move_only_function<void()> done) override {
    log_->add(mine(script));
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
  void set_document_scripts(const std::vector<std::string>& scripts) override {
    document_scripts_ = mine(scripts);
  }
  // What a document that starts now runs first; read it while the UI thread is idle.
  const std::vector<std::string>& document_scripts() const { return document_scripts_; }
  void reload() override { record("reload"); }
  void print() override { record("print"); }
  bool is_devtools_open() const override { return mine(state.devtools_open); }
  void open_devtools() override;
  void close_devtools() override;
  void show_overlay(const std::string& html, std::function<void(std::string)> on_post) override {
    record("show overlay");
    overlay_ = html;
    on_overlay_post_ = std::move(on_post);
  }
  void hide_overlay() override {
    record("hide overlay");
    overlay_.reset();
    on_overlay_post_ = nullptr;
  }
  // The page of the overlay that shows, if one does.
  const std::optional<std::string>& overlay() const { return overlay_; }
  // What the overlay's page posts, as a press of one of its buttons would.
  void post_from_overlay(std::string text) {
    if (on_overlay_post_) on_overlay_post_(std::move(text));
  }
  host::NativeHandle native_handle() const override { return mine(native_handle_); }
  // The platform window this one stands for, where a test's platform makes real ones.
  void set_native_handle(host::NativeHandle handle) { native_handle_ = handle; }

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
  bool wait_for_count(std::size_t count) const { return log_->wait_for_count(count); }

  RecordedState state;

 private:
  // Every operation of a native window is the UI thread's, as with a real backend: an operation
  // from any other thread is a defect of the code under test and stops the process.
  template <class T>
  const T& mine(const T& value) const {
    CHECK(std::this_thread::get_id() == ui_thread_, "recording window: used off the UI thread");
    return value;
  }
  void record(const std::string& operation) { operations_->add(label_ + " " + mine(operation)); }

  const std::thread::id ui_thread_ = std::this_thread::get_id();
  std::string label_;
  std::string url_;
  std::vector<std::string> document_scripts_;
  std::uint64_t document_ = 1;
  bool holding_ = false;
  std::deque<std::move_only_function<void()>> held_;
  host::NativeCallbacks callbacks_;
  std::shared_ptr<ScriptLog> log_;
  std::shared_ptr<OperationLog> operations_;
  host::NativeHandle native_handle_ = nullptr;
  std::optional<std::string> overlay_;
  std::function<void(std::string)> on_overlay_post_;
};

class TestPlatform final : public host::Platform {
 public:
  Result<void> init(const host::HostSettings&) override;
  void post(std::function<void()> task) override;
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  Result<std::unique_ptr<host::NativeWindow>> create_window(
      const host::WindowSpec& spec, host::NativeCallbacks callbacks,
      host::NativeWindow* process_partner) override;
  void flush() override;
  void run() override;
  void quit() override;

  // The specs of the windows created so far, in order.
  std::vector<host::WindowSpec> created() const;
  // The windows made so far and each flush, in order: "<label>", "<label> in <partner>'s page
  // process", "flush".
  std::vector<std::string> making() const;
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
  std::vector<std::string> making_;
  std::vector<std::pair<std::string, std::shared_ptr<ScriptLog>>> logs_;
  std::shared_ptr<OperationLog> operations_ = std::make_shared<OperationLog>();
};

}  // namespace tarvuno::test_host
