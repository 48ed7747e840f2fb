#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "dialog/message_dialog.hpp"

namespace tarvuno::dialog::gtk {

inline constexpr int kFirstCustom = 1000;
inline constexpr int kSecondCustom = 1001;

// One button of a GTK dialog: its label and the response it gives.
struct ButtonResponse {
  std::string label;
  int response;
  bool mnemonic;  // the label's underscore marks the access key; custom labels are shown as given
};

// The buttons a dialog with `buttons` offers, in order.
std::vector<ButtonResponse> buttons_for(const Buttons& buttons);

// What pressing the button of `response` means; any other response (Esc, the close box, a
// destroyed dialog) is a dismissal.
Pressed pressed_for(int response);

}  // namespace tarvuno::dialog::gtk
