/*
 * Closing the main window only asks a question here: the hook cancels the close and shows the
 * dialog, and the process ends later, from the dialog's callback, if the answer is Yes.
 */
#include "app/exit_confirmation.hpp"

#include "host/window.hpp"
#include "process/runner.hpp"

namespace tarvuno::app {

dialog::MessageDialog exit_confirmation_dialog(const Config& config) {
  return dialog::MessageDialog::create(config.product_name,
                                       "Apakah Anda yakin ingin keluar?\nTransaksi rental yang "
                                       "sedang berjalan akan terhenti.")
      .set_buttons(dialog::Buttons::yes_no());
}

host::WindowEventListener exit_confirmation_hook(const Config& config, runtime::Runtime& runtime) {
  // The question is built once and captured by value, while `runtime` is captured by reference and
  // must outlive the listener.
  return
      [question = exit_confirmation_dialog(config), &runtime](
          host::Window& window, const host::WindowEvent& event, host::WindowEventControl& control) {
        if (!std::holds_alternative<host::CloseRequested>(event) || window.label() != "main")
          return;
        // Cancelled before the question is shown, since the answer arrives after this handler; No
        // then needs no code, because the window simply stays.
        control.prevent_close();
        // `keep` holds the window alive while its question is open.
        dialog::show_with_callback(runtime, window.host(), question,
                                   [keep = window.shared_from_this()](bool quit) {
                                     if (quit) process::kill_all_and_exit(0);
                                   });
      };
}

}  // namespace tarvuno::app
