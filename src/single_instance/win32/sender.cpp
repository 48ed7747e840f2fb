/*
 * Delivers one hand-off to a window and turns the outcome into a Delivery or an error text. The
 * size limit is checked first, then the data goes out in a blocking send, and last the result of
 * the send and the window's answer are judged, in that order.
 */
#include "single_instance/win32/sender.hpp"

#include <string>

#include "core/os_error.hpp"
#include "single_instance/handoff.hpp"

namespace tarvuno::single_instance::win32 {

Result<Delivery> send_handoff(HWND window, std::string_view data) {
  if (data.size() > kMaxDataSize) {
    return fail("the hand-off of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                std::to_string(kMaxDataSize));
  }
  std::string bytes(data);
  COPYDATASTRUCT message{};
  message.dwData = kHandoffTag;
  message.cbData = static_cast<DWORD>(bytes.size());
  message.lpData = bytes.data();
  // Cleared so that the checks below read an error of this send, not one left by an earlier call.
  SetLastError(ERROR_SUCCESS);
  DWORD_PTR answer = 0;
  const auto timeout = static_cast<UINT>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kHandoffTimeout).count());
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message),
                          SMTO_ABORTIFHUNG, timeout, &answer) == 0) {
    const DWORD error = GetLastError();
    // A hung window's thread is not waited for at all; both end in ERROR_TIMEOUT.
    if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS) return Delivery::unanswered;
    return fail("the running shell did not take the hand-off: " +
                os_error_text(static_cast<int>(error)));
  }
  // Only 1 counts: a receiver that refuses answers 0, which is also what `answer` holds
  // beforehand.
  if (answer == 1) return Delivery::taken;
  const DWORD error = GetLastError();
  if (error != ERROR_SUCCESS) {
    return fail("the running shell did not take the hand-off: " +
                os_error_text(static_cast<int>(error)));
  }
  return fail("the running shell did not take the hand-off (it answered " + std::to_string(answer) +
              ")");
}

}  // namespace tarvuno::single_instance::win32
