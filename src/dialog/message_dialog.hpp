// Seam: dialogs and answers are portable; only `render` is the UI backend's (gtk/, win32/).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarvuno::host {
class Window;
class WindowHost;
}  // namespace tarvuno::host

namespace tarvuno::runtime {
class Runtime;
}

namespace tarvuno::dialog {

enum class Kind { Info, Warning, Error };

struct Buttons {
  enum class Set { Ok, OkCancel, YesNo, OkCustom, OkCancelCustom };
  Set set = Set::Ok;
  std::string ok_label;      // OkCustom, OkCancelCustom
  std::string cancel_label;  // OkCancelCustom

  static Buttons ok() { return {}; }
  static Buttons ok_cancel() { return {Set::OkCancel, {}, {}}; }
  static Buttons yes_no() { return {Set::YesNo, {}, {}}; }
  static Buttons ok_custom(std::string label) { return {Set::OkCustom, std::move(label), {}}; }
  static Buttons ok_cancel_custom(std::string ok, std::string cancel) {
    return {Set::OkCancelCustom, std::move(ok), std::move(cancel)};
  }
};

// What the user did with a dialog; the answer folds these into yes or no.
enum class Pressed { Ok, Cancel, Yes, No, FirstCustom, SecondCustom, Dismissed, NotShown };

inline bool answer(Pressed pressed) {
  return pressed == Pressed::Ok || pressed == Pressed::Yes || pressed == Pressed::FirstCustom;
}

// A native message dialog: title, message, icon kind, buttons and an optional owner window,
// to which the dialog is then modal. Without an owner every window stays usable.
struct MessageDialog {
  std::string title;
  std::string message;
  Kind kind = Kind::Info;
  Buttons buttons;
  std::shared_ptr<host::Window> parent;

  static MessageDialog create(std::string title, std::string message) {
    return MessageDialog{std::move(title), std::move(message), Kind::Info, Buttons::ok(), nullptr};
  }
  MessageDialog& set_kind(Kind value) {
    kind = value;
    return *this;
  }
  MessageDialog& set_buttons(Buttons value) {
    buttons = std::move(value);
    return *this;
  }
  MessageDialog& set_parent(std::shared_ptr<host::Window> value) {
    parent = std::move(value);
    return *this;
  }
};

// Shows the dialog from one of the runtime's blocking threads and calls `on_answer` there.
// Returns at once.
void show_with_callback(runtime::Runtime& runtime, host::WindowHost& host, MessageDialog dialog,
                        std::function<void(bool)> on_answer);

// Shows the dialog and waits for the answer: true for OK, Yes and the first custom button. Never
// on the UI thread, which must keep running the dialog; a dialog that cannot be shown answers no.
bool show_and_wait(host::WindowHost& host, const MessageDialog& dialog);

// The platform's rendering: shows one dialog and waits until it is closed. Not on the UI thread.
Pressed render(host::WindowHost& host, const MessageDialog& dialog);

// Shows an ownerless dialog on the calling thread, which runs the dialog's own loop until it is
// closed: for a launch that ends before any event loop runs. The UI toolkit must be set up (the
// window host's platform initialised) and no event loop may be running on this thread.
Pressed render_before_event_loop(const MessageDialog& dialog);

}  // namespace tarvuno::dialog
