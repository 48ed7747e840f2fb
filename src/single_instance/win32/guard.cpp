#include "single_instance/guard.hpp"

#include <windows.h>

#include "core/os_error.hpp"
#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "single_instance/handoff.hpp"
#include "single_instance/names.hpp"
#include "single_instance/win32/hidden_window.hpp"
#include "single_instance/win32/launch_info.hpp"
#include "single_instance/win32/sender.hpp"

namespace tarvuno::single_instance {

namespace {

// The named mutex of the login and, for the first instance, the hidden window. Mutex
// ownership belongs to the thread that claimed it, and the window to its thread too: both are
// released on that thread.
class Win32Guard final : public Guard {
 public:
  Win32Guard(Role role, HANDLE mutex, std::unique_ptr<win32::HiddenWindow> window)
      : role_(role), mutex_(mutex), window_(std::move(window)) {}
  ~Win32Guard() override { release(); }

  Role role() const override { return role_; }

  void release() override {
    window_.reset();
    if (mutex_ == nullptr) return;
    if (role_ == Role::first) ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }

 private:
  Role role_;
  HANDLE mutex_;
  std::unique_ptr<win32::HiddenWindow> window_;
};

std::unique_ptr<Guard> guard_of(Role role, HANDLE mutex,
                                std::unique_ptr<win32::HiddenWindow> window = nullptr) {
  return std::make_unique<Win32Guard>(role, mutex, std::move(window));
}

Result<std::unique_ptr<Guard>> hand_over(HANDLE mutex, HWND window) {
  auto args = tarvuno::win32::command_line_arguments();
  if (!args) {
    CloseHandle(mutex);
    return std::unexpected(args.error());
  }
  auto sent = win32::send_handoff(window, encode_handoff_data(win32::current_directory(), *args));
  if (!sent) {
    // The hand-off is lost (the running shell may be ending): this launch fails with the reason
    // rather than end as if it had handed over.
    CloseHandle(mutex);
    return std::unexpected(sent.error());
  }
  if (*sent == win32::Delivery::unanswered) {
    return guard_of(Role::not_answering, mutex);
  }
  return guard_of(Role::handed_over, mutex);
}

}  // namespace

Result<std::unique_ptr<Guard>> claim_instance(std::string_view identifier, PostToUi,
                                              HandoffCallback on_handoff) {
  const Names names = names_for(identifier);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, tarvuno::win32::to_wide(names.lock).c_str());
  const DWORD created = GetLastError();
  if (mutex == nullptr) {
    return fail("cannot create the mutex " + names.lock + ": " +
                os_error_text(static_cast<int>(created)));
  }

  if (created == ERROR_ALREADY_EXISTS) {
    HWND window = FindWindowW(tarvuno::win32::to_wide(names.window_class).c_str(),
                              tarvuno::win32::to_wide(names.endpoint).c_str());
    if (window != nullptr) return hand_over(mutex, window);
    // The first shell holds the mutex but has no window yet: run without the guard, keeping
    // the handle for the life of this launch.
    return guard_of(Role::ordinary, mutex);
  }

  auto window = win32::HiddenWindow::create(names, std::move(on_handoff));
  if (!window) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return std::unexpected(window.error());
  }
  return guard_of(Role::first, mutex, std::move(*window));
}

}  // namespace tarvuno::single_instance
