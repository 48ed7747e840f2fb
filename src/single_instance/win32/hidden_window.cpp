#include "single_instance/win32/hidden_window.hpp"

#include <cstdio>
#include <exception>
#include <string_view>

#include "core/os_error.hpp"
#include "core/win32/wide.hpp"
#include "single_instance/handoff.hpp"

namespace tarvuno::single_instance::win32 {
namespace {

// Kept in the window's GWLP_USERDATA from creation until WM_DESTROY.
struct WindowRecord {
  HandoffCallback on_handoff;
};

void log(const std::string& text) {
  std::fprintf(stderr, "single-instance: %s\n", text.c_str());
}

// The answer to a WM_COPYDATA: 1 for a hand-off taken and for messages of another tag, 0 for
// one refused.
LRESULT take_copy_data(WindowRecord& record, const COPYDATASTRUCT& message) {
  if (message.dwData != kHandoffTag) return 1;
  if (message.cbData > kMaxDataSize) {
    log("refused a hand-off of " + std::to_string(message.cbData) + " bytes (the limit is " +
        std::to_string(kMaxDataSize) + ")");
    return 0;
  }
  // The data ends at its first NUL but never past `cbData`: a sender may leave the NUL out.
  const std::string_view data(static_cast<const char*>(message.lpData),
                              message.lpData == nullptr ? 0 : message.cbData);
  Handoff handoff = decode_handoff_data(data);
  record.on_handoff(std::move(handoff.args), std::move(handoff.cwd));
  return 1;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COPYDATA:
      // Without its record (the window is being destroyed) a hand-off cannot be taken: its
      // sender must not believe it delivered.
      if (record == nullptr) {
        return reinterpret_cast<const COPYDATASTRUCT*>(lparam)->dwData == kHandoffTag ? 0 : 1;
      }
      // Nothing may unwind through the system's frames into the sender's SendMessageW.
      try {
        return take_copy_data(*record, *reinterpret_cast<const COPYDATASTRUCT*>(lparam));
      } catch (const std::exception& error) {
        log(std::string("a hand-off failed: ") + error.what());
        return 0;
      }
    case WM_DESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete record;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

Result<std::unique_ptr<HiddenWindow>> HiddenWindow::create(const Names& names,
                                                           HandoffCallback on_handoff) {
  const std::wstring class_name = tarvuno::win32::to_wide(names.window_class);
  const std::wstring title = tarvuno::win32::to_wide(names.endpoint);
  const HINSTANCE instance = GetModuleHandleW(nullptr);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  // A guard claimed again in the same process finds its class registered.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the window class " + names.window_class + ": " +
                last_os_error().message);
  }

  HWND window = CreateWindowExW(
      WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW, class_name.c_str(),
      title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    return fail("cannot create the window " + names.endpoint + ": " + last_os_error().message);
  }
  SetWindowLongPtrW(window, GWL_STYLE, WS_VISIBLE | WS_POPUP);
  SetWindowLongPtrW(window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new WindowRecord{std::move(on_handoff)}));
  return std::unique_ptr<HiddenWindow>(new HiddenWindow(window));
}

HiddenWindow::~HiddenWindow() {
  DestroyWindow(window_);
}

}  // namespace tarvuno::single_instance::win32
