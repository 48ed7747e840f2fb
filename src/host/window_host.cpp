/*
 * Owns the application's windows and its task queue, and drives the platform's event loop.
 * Registration comes first; run then sets up the plugins, builds the configured windows, calls the
 * startup hook and enters the loop, and finish takes it all down. Work from other threads enters
 * through post and is run in batches by drain, while native events pass through dispatch. The
 * queue and the window list each have a lock, which is released before tasks or listeners run.
 */
#include "host/window_host.hpp"

#include <algorithm>

#include "host/window.hpp"

namespace tarvuno::host {

std::shared_ptr<WindowHost> WindowHost::create(HostSettings settings,
                                               std::unique_ptr<Platform> platform) {
  return std::shared_ptr<WindowHost>(new WindowHost(std::move(settings), std::move(platform)));
}

WindowHost::WindowHost(HostSettings settings, std::unique_ptr<Platform> platform)
    : settings_(std::move(settings)), platform_(std::move(platform)) {}

WindowHost::~WindowHost() = default;

// Plugins, hook, listeners and page handler are read later without a lock, so they must not change
// once run has begun.
void WindowHost::require_not_started() const {
  CHECK(!started_, "window host: hooks and plugins are registered before it runs");
}

void WindowHost::add_plugin(std::shared_ptr<Plugin> plugin) {
  require_not_started();
  plugins_.push_back(std::move(plugin));
}

void WindowHost::set_startup_hook(StartupHook hook) {
  require_not_started();
  startup_hook_ = std::move(hook);
}

void WindowHost::add_window_event_listener(WindowEventListener listener) {
  require_not_started();
  event_listeners_.push_back(std::move(listener));
}

void WindowHost::set_page_handler(std::weak_ptr<PageHandler> handler) {
  require_not_started();
  page_handler_ = std::move(handler);
}

Result<void> WindowHost::run(std::vector<WindowSpec> windows) {
  require_not_started();
  // Stays set even when init fails, so a host runs at most once.
  started_ = true;
  TRY(platform_->init(settings_));
  // If exit was called earlier the queue is already closed, and drain must then run nothing.
  accepting_ = !queue_.lock()->closed;
  // Placed after init, so a failed init skips finish, while a plugin, window or hook that fails
  // further down still goes through it.
  struct Finish {
    WindowHost& host;
    ~Finish() { host.finish(); }
  } finish{*this};

  for (const auto& plugin : plugins_) TRY(plugin->setup(*this));
  TRY(create_configured(std::move(windows)));
  if (startup_hook_) TRY(startup_hook_(*this));
  // Marks the time in the loop: forget exits on the last window's end only while this is set, so
  // losing a window during setup does not end the program.
  running_ = true;
  platform_->run();
  running_ = false;
  return {};
}

// The order matters: the queue closes first so post refuses new work, plugins hear of the exit
// while the windows still exist, and native windows go before the platform releases what they
// share.
void WindowHost::finish() {
  accepting_ = false;
  std::deque<Task> dropped;
  {
    const auto queue = queue_.lock();
    queue->closed = true;
    // Swapped out so the tasks are destroyed after the lock is released: dropping one can run a
    // waiter's callback, and that callback may call post, which takes the same lock.
    dropped.swap(queue->tasks);
  }
  dropped.clear();
  for (const auto& plugin : plugins_) plugin->on_exit();
  std::vector<std::shared_ptr<Window>> windows;
  // With the list emptied first, a Destroyed event raised by the resets below finds no entry in
  // forget and changes nothing.
  windows.swap(*windows_.lock());
  for (const auto& window : windows) {
    window->open_ = false;
    window->native_.reset();
  }
  platform_->shutdown();
}

// True means queued, not run: tasks still waiting when the loop ends are dropped.
bool WindowHost::post(Task task) {
  bool wake = false;
  {
    const auto queue = queue_.lock();
    // A task that is not queued is destroyed on return, outside the lock, and with it whatever
    // its waiter listens on.
    if (queue->closed) return false;
    queue->tasks.push_back(std::move(task));
    // One wake-up serves many tasks: of three posts to an idle queue, the first finds the flag
    // false and wakes the loop, the other two find it true.
    wake = !std::exchange(queue->drain_scheduled, true);
  }
  if (wake) platform_->post([this] { drain(); });
  return true;
}

// Runs the tasks queued so far and gives the loop back before the next batch, so a flood of
// posts never starves input and drawing.
void WindowHost::drain() {
  std::deque<Task> batch;
  // Taking the whole queue at once lets tasks run without the lock, so a task may call post; what
  // it adds waits for the next batch.
  batch.swap(queue_.lock()->tasks);
  for (Task& task : batch) {
    // Once the end is asked for, the rest of the batch is dropped like everything still queued.
    if (!accepting_) break;
    task();
    // Releases what the task captured before the next one runs, not at the end of the batch.
    task = nullptr;
  }
  bool more = false;
  {
    const auto queue = queue_.lock();
    more = !queue->closed && !queue->tasks.empty();
    // Set under the lock that post uses: a post either comes before this and is counted in `more`,
    // or comes after and sees the flag as left here. No task is stranded without a wake-up.
    queue->drain_scheduled = more;
  }
  if (more) platform_->post([this] { drain(); });
}

bool WindowHost::on_ui_thread() const {
  return platform_->on_ui_thread();
}

void WindowHost::require_ui_thread() const {
  CHECK(on_ui_thread(), "window host: UI-thread operation called from another thread");
}

std::shared_ptr<Window> WindowHost::window(std::string_view label) const {
  const auto windows = windows_.lock();
  for (const auto& window : *windows) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Window>> WindowHost::windows() const {
  // A copy, so the caller can walk it without the lock while windows come and go.
  return *windows_.lock();
}

std::vector<std::string> WindowHost::labels() const {
  const auto windows = windows_.lock();
  std::vector<std::string> labels;
  labels.reserve(windows->size());
  for (const auto& window : *windows) labels.push_back(window->label());
  return labels;
}

Result<std::shared_ptr<Window>> WindowHost::create_window(WindowSpec spec) {
  return invoke([this, spec = std::move(spec)]() mutable -> Result<std::shared_ptr<Window>> {
    auto window = TRY(create_on_ui_thread(std::move(spec)));
    // The window is listed by now, so the handler can find it by its label.
    if (auto handler = page_handler_.lock()) handler->window_created(*window);
    return window;
  });
}

Result<std::shared_ptr<Window>> WindowHost::create_on_ui_thread(WindowSpec spec) {
  require_ui_thread();
  if (window(spec.config.label)) {
    return fail("a window with label `" + spec.config.label + "` already exists");
  }
  if (const auto handler = page_handler_.lock()) {
    std::vector<std::string> all = labels();
    // The new window is not listed yet, so its label is added by hand: with main open and help
    // requested, the handler gets both.
    all.push_back(spec.config.label);
    handler->prepare_window(spec, all);
  }
  auto window = std::make_shared<Window>(shared_from_this(), spec.config.label);
  const auto partner = spec.shares_process_with ? this->window(*spec.shares_process_with) : nullptr;
  // Listed only once the native window exists, so a failure here leaves no entry behind.
  TRY(make_native(*window, spec, partner.get()));
  windows_.lock()->push_back(window);
  return window;
}

Result<void> WindowHost::create_configured(std::vector<WindowSpec> specs) {
  const auto handler = page_handler_.lock();
  std::vector<std::string> labels;
  // Labels are compared before anything is built, so a duplicate fails with no native window made.
  for (const WindowSpec& spec : specs) {
    if (std::ranges::find(labels, spec.config.label) != labels.end()) {
      return fail("a window with label `" + spec.config.label + "` already exists");
    }
    labels.push_back(spec.config.label);
  }
  // The configured windows come all at once: each page knows all of them from the start.
  std::vector<std::shared_ptr<Window>> made;
  for (WindowSpec& spec : specs) {
    if (handler) handler->prepare_window(spec, labels);
    made.push_back(std::make_shared<Window>(shared_from_this(), spec.config.label));
  }
  auto build = [&](std::size_t index) -> Result<void> {
    const WindowSpec& spec = specs[index];
    const Window* partner = nullptr;
    for (const auto& other : made) {
      // Only a window already built can be a partner. A hidden window may name a visible one
      // listed after it, because the visible ones are built first.
      if (other->native_ && spec.shares_process_with == other->label()) partner = other.get();
    }
    return make_native(*made[index], spec, partner);
  };
  // Visible windows come first whatever their place in specs: for a hidden one at 0 and a visible
  // one at 1, build(1) runs before build(0).
  for (std::size_t index = 0; index < specs.size(); ++index) {
    if (specs[index].config.visible) TRY(build(index));
  }
  platform_->flush();
  for (std::size_t index = 0; index < specs.size(); ++index) {
    if (!specs[index].config.visible) TRY(build(index));
  }
  // Reached only when each build succeeded; the list gets the order of specs, not the order of
  // building.
  const auto windows = windows_.lock();
  windows->insert(windows->end(), made.begin(), made.end());
  return {};
}

Result<void> WindowHost::make_native(Window& window, const WindowSpec& spec,
                                     const Window* partner) {
  require_ui_thread();
  // Weak because the Window owns the native window these callbacks are handed to: a shared_ptr in
  // them could form a cycle that keeps both alive.
  std::weak_ptr<Window> weak = window.shared_from_this();
  NativeCallbacks callbacks{
      .on_event =
          [this, weak](const WindowEvent& event, WindowEventControl& control) {
            if (auto window = weak.lock()) dispatch(*window, event, control);
          },
      .on_message =
          [this, weak](std::string message) {
            if (message == kLeftMouseDownText || message == kMouseMoveText) return;
            auto window = weak.lock();
            auto handler = page_handler_.lock();
            if (window && handler) handler->handle_message(*window, std::move(message));
          },
  };
  window.native_ = TRY(platform_->create_window(spec, std::move(callbacks),
                                                partner ? partner->native_.get() : nullptr));
  return {};
}

void WindowHost::dispatch(Window& window, const WindowEvent& event, WindowEventControl& control) {
  require_ui_thread();
  if (auto handler = page_handler_.lock()) handler->handle_window_event(window, event, control);
  for (const auto& listener : event_listeners_) listener(window, event, control);
  // Comes last, so the handler and listeners can still look the window up by label during
  // Destroyed.
  if (std::holds_alternative<Destroyed>(event)) forget(window);
}

void WindowHost::request_close(Window& window) {
  require_ui_thread();
  if (!window.native_) return;
  WindowEventControl control;
  dispatch(window, CloseRequested{}, control);
  // native_ is tested again because listeners have run since the first test.
  if (!control.close_prevented() && window.native_) window.native_->destroy();
}

void WindowHost::forget(Window& window) {
  bool none_left = false;
  std::shared_ptr<Window> keep;
  {
    const auto windows = windows_.lock();
    auto found = std::find_if(windows->begin(), windows->end(),
                              [&](const auto& entry) { return entry.get() == &window; });
    if (found == windows->end()) return;
    // Keeps the Window alive past the erase, which might otherwise drop the last reference while
    // `window` is still in use.
    keep = *found;
    keep->open_ = false;
    windows->erase(found);
    none_left = windows->empty();
  }
  // The native window is in the middle of reporting its own destruction: let it go later.
  post([keep] { keep->native_.reset(); });
  // Follows the post above because exit closes the queue, which would then refuse that task.
  if (none_left && running_) exit();
}

void WindowHost::exit() {
  // The exchange makes repeated calls harmless: quit is posted once. It goes straight to the
  // platform, since the host's own queue now refuses tasks.
  if (std::exchange(queue_.lock()->closed, true)) return;
  accepting_ = false;
  platform_->post([this] { platform_->quit(); });
}

}  // namespace tarvuno::host
