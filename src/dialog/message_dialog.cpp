#include "dialog/message_dialog.hpp"

#include "host/window_host.hpp"
#include "runtime/runtime.hpp"
#include "text/utf8.hpp"

namespace tarvuno::dialog {

void show_with_callback(runtime::Runtime& runtime, host::WindowHost& host, MessageDialog dialog,
                        std::function<void(bool)> on_answer) {
  runtime.spawn_blocking(
      [owner = host.shared_from_this(), dialog = std::move(dialog),
       on_answer = std::move(on_answer)] { on_answer(show_and_wait(*owner, dialog)); });
}

bool show_and_wait(host::WindowHost& host, const MessageDialog& dialog) {
  // The platforms take C strings: a NUL would cut a text short without a word.
  MessageDialog shown = dialog;
  for (std::string* text :
       {&shown.title, &shown.message, &shown.buttons.ok_label, &shown.buttons.cancel_label}) {
    *text = text::nul_replaced(*text);
  }
  return answer(render(host, shown));
}

}  // namespace tarvuno::dialog
