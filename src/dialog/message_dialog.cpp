#include "dialog/message_dialog.hpp"

#include "host/window_host.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::dialog {

void show_with_callback(runtime::Runtime& runtime, host::WindowHost& host, MessageDialog dialog,
                        std::function<void(bool)> on_answer) {
  runtime.spawn_blocking(
      [owner = host.shared_from_this(), dialog = std::move(dialog),
       on_answer = std::move(on_answer)] { on_answer(show_and_wait(*owner, dialog)); });
}

bool show_and_wait(host::WindowHost& host, const MessageDialog& dialog) {
  return answer(render(host, dialog));
}

}  // namespace tarvuno::dialog
