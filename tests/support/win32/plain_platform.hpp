#pragma once

// A window host's platform for Windows tests: the UI thread runs a real Win32 message loop and
// each window, a recording window otherwise, stands for a plain top-level Win32 window without a
// web view, so that what needs a native window (an owner for a dialog, say) gets one.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <windows.h>

#include "host/platform.hpp"

namespace tarvuno::test_host {

class PlainWindowPlatform final : public host::Platform {
 public:
  ~PlainWindowPlatform() override;

  Result<void> init(const host::HostSettings&) override;
  void post(std::function<void()> task) override;
  bool on_ui_thread() const override { return GetCurrentThreadId() == ui_thread_; }
  Result<std::unique_ptr<host::NativeWindow>> create_window(
      const host::WindowSpec& spec, host::NativeCallbacks callbacks,
      host::NativeWindow* process_partner) override;
  void run() override;
  void quit() override;
  void shutdown() override;

 private:
  static LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam);
  void run_tasks();

  DWORD ui_thread_ = 0;
  HWND task_window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<HWND> windows_;
};

}  // namespace tarvuno::test_host
