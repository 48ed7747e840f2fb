/*
 * Runs posted tasks and real top-level windows on one thread's Win32 message loop. A task goes
 * into a mutex-guarded queue, and a message to a hidden window wakes the loop, whose window
 * procedure then drains the queue. init() has to run on the thread that later calls run(), because
 * a window's messages arrive only at the thread that created it.
 */
#include "support/win32/plain_platform.hpp"

#include "core/os_error.hpp"
#include "core/win32/wide.hpp"
#include "support/recording_platform.hpp"

namespace tarvuno::test_host {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kTaskClass[] = L"tarvuno-test-tasks";
constexpr wchar_t kWindowClass[] = L"tarvuno-test-window";

Result<void> register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  // An existing class counts as success, so a second platform in the same process can register the
  // same names.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected(last_os_error());
  }
  return {};
}

}  // namespace

PlainWindowPlatform::~PlainWindowPlatform() = default;

Result<void> PlainWindowPlatform::init(const host::HostSettings&) {
  ui_thread_ = GetCurrentThreadId();
  TRY(register_class(kTaskClass, task_window_procedure));
  TRY(register_class(kWindowClass, DefWindowProcW));
  task_window_ = CreateWindowExW(0, kTaskClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (task_window_ == nullptr) return std::unexpected(last_os_error());
  // Messages sent during creation come before this pointer is set; the window procedure checks it
  // for null.
  SetWindowLongPtrW(task_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return {};
}

void PlainWindowPlatform::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Posted after the push, so the handler finds the task already queued.
  PostMessageW(task_window_, kRunTasks, 0, 0);
}

Result<std::unique_ptr<host::NativeWindow>> PlainWindowPlatform::create_window(
    const host::WindowSpec& spec, host::NativeCallbacks callbacks, host::NativeWindow*) {
  const DWORD style = WS_OVERLAPPEDWINDOW | (spec.config.visible ? WS_VISIBLE : 0);
  HWND window = CreateWindowExW(0, kWindowClass, win32::to_wide(spec.config.title).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, static_cast<int>(spec.config.width),
                                static_cast<int>(spec.config.height), nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return std::unexpected(last_os_error());
  // The platform keeps the handle for shutdown() to destroy; the recording window is only told of
  // it.
  windows_.push_back(window);
  auto recording = std::make_unique<RecordingWindow>(
      spec, std::move(callbacks), std::make_shared<ScriptLog>(), std::make_shared<OperationLog>());
  recording->set_native_handle(window);
  return recording;
}

void PlainWindowPlatform::run() {
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void PlainWindowPlatform::quit() {
  // PostQuitMessage acts on the calling thread's queue, so it travels as a task to reach the UI
  // thread; tasks queued earlier run first.
  post([] { PostQuitMessage(0); });
}

void PlainWindowPlatform::shutdown() {
  // DestroyWindow works only on the thread that created the window, so this belongs on the UI
  // thread.
  for (HWND window : windows_) DestroyWindow(window);
  windows_.clear();
  if (task_window_ != nullptr) DestroyWindow(task_window_);
  task_window_ = nullptr;
}

void PlainWindowPlatform::run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // One message drains everything: after three posts the first message can run all three
      // tasks, and the other two find the queue empty.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Called without the lock, so a task may itself call post() without deadlocking.
    task();
  }
}

LRESULT CALLBACK PlainWindowPlatform::task_window_procedure(HWND window, UINT message,
                                                            WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    auto* platform =
        reinterpret_cast<PlainWindowPlatform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (platform != nullptr) platform->run_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tarvuno::test_host
