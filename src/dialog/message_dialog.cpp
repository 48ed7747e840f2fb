#include "dialog/message_dialog.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/window_host.hpp"

namespace tarvuno::dialog {

void show_with_callback(host::WindowHost& host, MessageDialog dialog,
                        std::function<void(bool)> on_answer) {
  try {
    std::thread([&host, dialog = std::move(dialog), on_answer = std::move(on_answer)] {
      on_answer(answer(render(host, dialog)));
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

bool show_and_wait(host::WindowHost& host, const MessageDialog& dialog) {
  return answer(render(host, dialog));
}

}  // namespace tarvuno::dialog
