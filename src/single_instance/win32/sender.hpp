#pragma once

#include <windows.h>

#include <string_view>

#include "core/result.hpp"

namespace tarvuno::single_instance::win32 {

enum class Delivery {
  taken,       // the running shell has handled the message
  unanswered,  // its window's thread is hung, or did not handle the message within the timeout
};

// Sends `data` to the running shell's hidden window as one WM_COPYDATA message and waits until
// it has been handled, for at most kHandoffTimeout. Fails when the window did not take it (it
// answered other than 1, or is gone), or when `data` is over the size the receiver takes.
Result<Delivery> send_handoff(HWND window, std::string_view data);

}  // namespace tarvuno::single_instance::win32
