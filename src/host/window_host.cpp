#include "host/window_host.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/window.hpp"

namespace tarvuno::host {

WindowHost::WindowHost(HostSettings settings, std::unique_ptr<Platform> platform)
    : settings_(std::move(settings)), platform_(std::move(platform)) {}

WindowHost::~WindowHost() = default;

void WindowHost::add_plugin(std::shared_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
}

void WindowHost::set_startup_hook(StartupHook hook) {
  startup_hook_ = std::move(hook);
}

void WindowHost::add_window_event_listener(WindowEventListener listener) {
  event_listeners_.push_back(std::move(listener));
}

void WindowHost::set_message_handler(MessageHandler handler) {
  message_handler_ = std::move(handler);
}

void WindowHost::set_window_preparer(WindowPreparer preparer) {
  preparer_ = std::move(preparer);
}

Result<void> WindowHost::run(std::vector<WindowSpec> windows) {
  if (auto ready = platform_->init(settings_); !ready) return ready;
  accepting_ = true;
  for (const auto& plugin : plugins_) {
    if (auto ready = plugin->setup(*this); !ready) return ready;
  }
  for (WindowSpec& spec : windows) {
    if (auto created = create_on_ui_thread(std::move(spec)); !created) {
      return std::unexpected(created.error());
    }
  }
  if (startup_hook_) {
    if (auto started = startup_hook_(*this); !started) return started;
  }
  running_ = true;
  platform_->run();
  running_ = false;
  accepting_ = false;
  for (const auto& plugin : plugins_) plugin->on_exit();
  return {};
}

void WindowHost::post(std::function<void()> task) {
  platform_->post(std::move(task));
}

bool WindowHost::on_ui_thread() const {
  return platform_->on_ui_thread();
}

void WindowHost::assert_ui_thread() const {
  if (!on_ui_thread()) {
    std::fputs("window host: UI-thread operation called from another thread\n", stderr);
    std::abort();
  }
}

std::shared_ptr<Window> WindowHost::window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Window>> WindowHost::windows() const {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

std::vector<std::string> WindowHost::labels() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& window : windows_) labels.push_back(window->label());
  return labels;
}

Result<std::shared_ptr<Window>> WindowHost::create_window(WindowSpec spec) {
  if (on_ui_thread()) return create_on_ui_thread(std::move(spec));
  using Outcome = Result<std::shared_ptr<Window>>;
  auto [sender, receiver] = runtime::oneshot<Outcome>();
  if (!accepting_) return fail(std::string(kHostGone));
  post([this, spec = std::move(spec),
        sender = std::make_shared<runtime::OneshotSender<Outcome>>(std::move(sender))]() mutable {
    sender->send(create_on_ui_thread(std::move(spec)));
  });
  auto outcome = receiver.recv();
  if (!outcome) return fail(std::string(kHostGone));
  return std::move(*outcome);
}

Result<std::shared_ptr<Window>> WindowHost::create_on_ui_thread(WindowSpec spec) {
  assert_ui_thread();
  if (window(spec.config.label)) {
    return fail("a window with label `" + spec.config.label + "` already exists");
  }
  if (preparer_) {
    std::vector<std::string> all = labels();
    all.push_back(spec.config.label);
    preparer_(spec, all);
  }
  auto window = std::make_shared<Window>(*this, spec.config.label);
  std::weak_ptr<Window> weak = window;
  NativeCallbacks callbacks{
      .on_event =
          [this, weak](const WindowEvent& event, WindowEventControl& control) {
            if (auto window = weak.lock()) dispatch(*window, event, control);
          },
      .on_message =
          [this, weak](std::string message) {
            if (auto window = weak.lock(); window && message_handler_) {
              message_handler_(*window, std::move(message));
            }
          },
  };
  auto native = platform_->create_window(spec, std::move(callbacks));
  if (!native) return std::unexpected(native.error());
  window->native_ = std::move(*native);
  {
    std::lock_guard lock(windows_mutex_);
    windows_.push_back(window);
  }
  return window;
}

void WindowHost::dispatch(Window& window, const WindowEvent& event, WindowEventControl& control) {
  for (const auto& listener : event_listeners_) listener(window, event, control);
  if (std::holds_alternative<Destroyed>(event)) forget(window);
}

void WindowHost::request_close(Window& window) {
  if (!window.native_) return;
  WindowEventControl control;
  dispatch(window, CloseRequested{}, control);
  if (!control.close_prevented() && window.native_) window.native_->destroy();
}

void WindowHost::forget(Window& window) {
  bool none_left = false;
  std::shared_ptr<Window> keep;
  {
    std::lock_guard lock(windows_mutex_);
    auto found = std::find_if(windows_.begin(), windows_.end(),
                              [&](const auto& entry) { return entry.get() == &window; });
    if (found == windows_.end()) return;
    keep = *found;
    keep->open_ = false;
    windows_.erase(found);
    none_left = windows_.empty();
  }
  // The native window is in the middle of reporting its own destruction: let it go later.
  post([keep] { keep->native_.reset(); });
  if (none_left && running_) exit();
}

void WindowHost::exit() {
  if (!accepting_) return;
  post([this] { platform_->quit(); });
}

}  // namespace tarvuno::host
