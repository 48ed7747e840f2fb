#pragma once

#include <windows.h>

#include <memory>

#include "core/result.hpp"
#include "single_instance/guard.hpp"
#include "single_instance/names.hpp"

namespace tarvuno::single_instance::win32 {

// The first instance's hidden window, which later launches find by class and title and send
// their hand-off to as WM_COPYDATA. It lives on the thread that created it, whose message loop
// runs the hand-off callback; it is never seen: layered without content, of size zero and
// kept out of the taskbar.
class HiddenWindow {
 public:
  static Result<std::unique_ptr<HiddenWindow>> create(const Names& names,
                                                      HandoffCallback on_handoff);
  // Destroys the window; on its own thread only.
  ~HiddenWindow();

  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  explicit HiddenWindow(HWND window) : window_(window) {}

  HWND window_;
};

}  // namespace tarvuno::single_instance::win32
