/*
 * Stands in for a windowing backend: a queue plays the UI thread, and its windows only change
 * fields and write down what was asked of them. The platform gives each window a script log of its
 * own and keeps a second reference to it, so scripts stay readable after the window is gone, while
 * one operation log is shared by all its windows. Call init on the thread that will run the queue,
 * and create windows there too, because a window accepts use only from the thread that constructed
 * it. The logs and the queue have their own mutexes, so a test thread may post, wait and read
 * meanwhile.
 */
#include "support/recording_platform.hpp"

namespace tarvuno::test_host {

void ScriptLog::add(const std::string& script) {
  {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }
  // Waiters may have different conditions, so all of them are woken to check their own.
  evaluated_.notify_all();
}

std::vector<std::string> ScriptLog::scripts() const {
  // The copy is made under the lock, so the caller can go through it while further scripts arrive.
  std::lock_guard lock(mutex_);
  return scripts_;
}

bool ScriptLog::wait_for(const std::function<bool(const std::string&)>& match,
                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is checked before the first sleep, so a script evaluated earlier also counts.
  // `match` runs with the mutex held and must not call back into this log, and it may see the same
  // script again after each wake-up.
  return evaluated_.wait_for(lock, timeout, [&] {
    for (const auto& script : scripts_) {
      if (match(script)) return true;
    }
    return false;
  });
}

bool ScriptLog::wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts from the window's creation, not from this call: with 3 scripts logged, a count of 3
  // returns at once.
  return evaluated_.wait_for(lock, timeout, [&] { return scripts_.size() >= count; });
}

void OperationLog::add(std::string operation) {
  std::lock_guard lock(mutex_);
  operations_.push_back(std::move(operation));
}

std::vector<std::string> OperationLog::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

namespace {

std::string text(bool on) {
  return on ? "true" : "false";
}

std::string text(host::PhysicalSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string text(host::PhysicalPosition position) {
  return std::to_string(position.x) + "," + std::to_string(position.y);
}

// An absent size is logged as a word, so lifting a limit reads "min size none" and setting one
// "min size 300x200".
std::string text(const std::optional<host::PhysicalSize>& size) {
  return size ? text(*size) : "none";
}

}  // namespace

RecordingWindow::RecordingWindow(const host::WindowSpec& spec, host::NativeCallbacks callbacks,
                                 std::shared_ptr<ScriptLog> log,
                                 std::shared_ptr<OperationLog> operations)
    : label_(spec.config.label),
      url_(spec.url),
      document_scripts_(spec.scripts),
      callbacks_(std::move(callbacks)),
      log_(std::move(log)),
      operations_(std::move(operations)) {
  const host::WindowConfig& config = spec.config;
  state.visible = config.visible;
  state.decorated = config.decorations;
  state.resizable = config.resizable;
  state.maximizable = config.maximizable;
  state.minimizable = config.minimizable;
  state.closable = config.closable;
  state.title = config.title;
  state.inner_size = {static_cast<std::uint32_t>(config.width),
                      static_cast<std::uint32_t>(config.height)};
  // The window has no frame at first: both sizes are equal until a test or a setter changes one.
  state.outer_size = state.inner_size;
}

void RecordingWindow::show() {
  state.visible = true;
  record("show");
}

void RecordingWindow::hide() {
  state.visible = false;
  record("hide");
}

void RecordingWindow::maximize() {
  state.maximized = true;
  record("maximize");
}

void RecordingWindow::unmaximize() {
  state.maximized = false;
  record("unmaximize");
}

void RecordingWindow::minimize() {
  state.minimized = true;
  record("minimize");
}

void RecordingWindow::unminimize() {
  state.minimized = false;
  record("unminimize");
}

void RecordingWindow::set_fullscreen(bool fullscreen) {
  state.fullscreen = fullscreen;
  record("fullscreen " + text(fullscreen));
}

void RecordingWindow::set_focus() {
  state.focused = true;
  record("focus");
}

void RecordingWindow::request_user_attention(std::optional<host::UserAttention> attention) {
  record(std::string("attention ") + (!attention ? "none"
                                      : *attention == host::UserAttention::Critical
                                          ? "critical"
                                          : "informational"));
}

void RecordingWindow::destroy() {
  record("destroy");
  state.visible = false;
  host::WindowEventControl control;
  // The event is delivered within this call and comes last, so a handler finds the log line
  // written and the window hidden. Whatever it puts in `control` is dropped here.
  callbacks_.on_event(host::Destroyed{}, control);
}

void RecordingWindow::set_decorations(bool on) {
  state.decorated = on;
  record(on ? "decorations on" : "decorations off");
}

void RecordingWindow::set_title(const std::string& title) {
  state.title = title;
  record("title " + title);
}

void RecordingWindow::set_resizable(bool resizable) {
  state.resizable = resizable;
  record("resizable " + text(resizable));
}

void RecordingWindow::set_maximizable(bool maximizable) {
  state.maximizable = maximizable;
  record("maximizable " + text(maximizable));
}

void RecordingWindow::set_minimizable(bool minimizable) {
  state.minimizable = minimizable;
  record("minimizable " + text(minimizable));
}

void RecordingWindow::set_closable(bool closable) {
  state.closable = closable;
  record("closable " + text(closable));
}

void RecordingWindow::set_always_on_top(bool always_on_top) {
  // Nothing is kept in `state` for this one; the operation log is the only trace.
  record("always on top " + text(always_on_top));
}

void RecordingWindow::set_skip_taskbar(bool skip) {
  record("skip taskbar " + text(skip));
}

void RecordingWindow::set_content_protected(bool protect) {
  record("content protected " + text(protect));
}

void RecordingWindow::set_icon(const host::WindowIcon& icon) {
  // The byte count is the buffer's real length, not one worked out from the dimensions: a 2x2 icon
  // with 16 bytes gives "icon 2x2 16 bytes".
  record("icon " + std::to_string(icon.width) + "x" + std::to_string(icon.height) + " " +
         std::to_string(icon.rgba.size()) + " bytes");
}

void RecordingWindow::set_inner_size(host::PhysicalSize size) {
  // Only the inner size changes. The outer size stays as it was, and the minimum and maximum,
  // which are merely logged, do not clamp the value.
  state.inner_size = size;
  record("inner size " + text(size));
}

void RecordingWindow::set_min_inner_size(std::optional<host::PhysicalSize> size) {
  record("min size " + text(size));
}

void RecordingWindow::set_max_inner_size(std::optional<host::PhysicalSize> size) {
  record("max size " + text(size));
}

void RecordingWindow::set_outer_position(host::PhysicalPosition position) {
  state.outer_position = position;
  record("outer position " + text(position));
}

void RecordingWindow::center() {
  record("center");
}

std::optional<host::Monitor> RecordingWindow::current_monitor() const {
  // Reading through `mine` applies the UI thread check, and the empty case must leave here because
  // back() needs an element.
  if (mine(state.monitors).empty()) return std::nullopt;
  // The last monitor is the current one and the first the primary, so a test that lists two can
  // tell the answers apart; with one they coincide.
  return state.monitors.back();
}

std::optional<host::Monitor> RecordingWindow::primary_monitor() const {
  if (mine(state.monitors).empty()) return std::nullopt;
  return state.monitors.front();
}

Result<void> RecordingWindow::set_cursor_grab(bool grab) {
  record("cursor grab " + text(grab));
  return {};
}

void RecordingWindow::set_cursor_visible(bool visible) {
  record("cursor visible " + text(visible));
}

void RecordingWindow::set_cursor_icon(host::CursorIcon icon) {
  // The icon is logged as its enumerator's number, so reordering the enum changes the expected
  // text.
  record("cursor icon " + std::to_string(static_cast<int>(icon)));
}

Result<void> RecordingWindow::set_cursor_position(host::PhysicalPosition position) {
  record("cursor position " + text(position));
  return {};
}

void RecordingWindow::set_ignore_cursor_events(bool ignore) {
  record("ignore cursor events " + text(ignore));
}

Result<void> RecordingWindow::start_dragging() {
  record("start dragging");
  return {};
}

void RecordingWindow::open_devtools() {
  state.devtools_open = true;
  record("open devtools");
}

void RecordingWindow::close_devtools() {
  state.devtools_open = false;
  record("close devtools");
}

Result<void> TestPlatform::init(const host::HostSettings&) {
  // on_ui_thread compares against this id, so before init it answers false on every running
  // thread.
  ui_thread_ = std::this_thread::get_id();
  return {};
}

void TestPlatform::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_all();
}

Result<std::unique_ptr<host::NativeWindow>> TestPlatform::create_window(
    const host::WindowSpec& spec, host::NativeCallbacks callbacks,
    host::NativeWindow* process_partner) {
  // One log with two owners: the window adds to it, and `logs_` keeps it for tests.
  auto log = std::make_shared<ScriptLog>();
  {
    std::lock_guard lock(mutex_);
    created_.push_back(spec);
    // Window "b" made with partner "a" is noted as "b in a's page process", without a partner just
    // as "b". The cast is unchecked, so a partner must be a RecordingWindow.
    making_.push_back(process_partner == nullptr
                          ? spec.config.label
                          : spec.config.label + " in " +
                                static_cast<RecordingWindow*>(process_partner)->label() +
                                "'s page process");
    logs_.emplace_back(spec.config.label, log);
  }
  return std::make_unique<RecordingWindow>(spec, std::move(callbacks), std::move(log), operations_);
}

void TestPlatform::flush() {
  std::lock_guard lock(mutex_);
  // Flushing has no other effect than this mark, which shows where it fell between window
  // creations.
  making_.push_back("flush");
}

std::vector<std::string> TestPlatform::making() const {
  std::lock_guard lock(mutex_);
  return making_;
}

void TestPlatform::run() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // Quitting ends the wait but not the work: with two tasks queued at quit, both still run,
      // and the loop returns only when it finds the queue empty.
      ready_.wait(lock, [&] { return quitting_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the mutex released, since a task may itself call post, quit or create_window,
    // which lock it.
    task();
  }
}

void TestPlatform::quit() {
  {
    std::lock_guard lock(mutex_);
    // The flag is never cleared, so a later run only drains what is queued and returns.
    quitting_ = true;
  }
  ready_.notify_all();
}

std::vector<host::WindowSpec> TestPlatform::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::shared_ptr<ScriptLog> TestPlatform::log(const std::string& label) const {
  std::lock_guard lock(mutex_);
  // Searched from the newest entry, so when a label was used again the latest window's log is
  // found. A label that no window had gives null.
  for (auto entry = logs_.rbegin(); entry != logs_.rend(); ++entry) {
    if (entry->first == label) return entry->second;
  }
  return nullptr;
}

}  // namespace tarvuno::test_host
