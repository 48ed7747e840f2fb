#include <gtk/gtk.h>

#include <memory>

#include "dialog/gtk/gtk_buttons.hpp"
#include "dialog/message_dialog.hpp"
#include "host/window.hpp"
#include "runtime/oneshot.hpp"

namespace tarvuno::dialog {
namespace {

GtkMessageType message_type(Kind kind) {
  switch (kind) {
    case Kind::Warning:
      return GTK_MESSAGE_WARNING;
    case Kind::Error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

void add_buttons(GtkDialog* dialog, const Buttons& buttons) {
  for (const gtk::ButtonResponse& button : gtk::buttons_for(buttons)) {
    GtkWidget* widget = gtk_dialog_add_button(dialog, button.label.c_str(), button.response);
    gtk_button_set_use_underline(GTK_BUTTON(widget), button.mnemonic);
  }
}

// A modal dialog holds the input of every window in its window group, and windows without one
// share the application's: the owner gets a group of its own, which its dialogs join, so that
// every other window stays usable.
void join_owners_group(GtkWindow* owner, GtkWindow* dialog) {
  if (!gtk_window_has_group(owner)) {
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, owner);
    g_object_unref(group);
  }
  gtk_window_group_add_window(gtk_window_get_group(owner), dialog);
}

// A window manager relates a dialog to its owner only when both are shown: one raised over a hidden
// owner would fall behind it once the owner shows. When the owner comes, the dialog is tied to it
// again and brought up, so that it stays above its owner as owned windows do.
void keep_above_when_shown(GtkWindow* owner, GtkWindow* dialog) {
  g_signal_connect_object(owner, "map-event",
                          G_CALLBACK(+[](GtkWindow* owner, GdkEvent*, GtkWindow* dialog) {
                            gtk_window_set_transient_for(dialog, nullptr);
                            gtk_window_set_transient_for(dialog, owner);
                            gtk_window_present(dialog);
                            return FALSE;
                          }),
                          dialog, G_CONNECT_AFTER);
}

GtkDialog* build(const MessageDialog& description) {
  GtkWindow* owner = nullptr;
  if (description.parent && description.parent->native()) {
    owner = description.parent->native()->native_handle();
  }
  GtkWidget* widget = gtk_message_dialog_new(owner, owner ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                                             message_type(description.kind), GTK_BUTTONS_NONE, "%s",
                                             description.message.c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(dialog), description.title.c_str());
  add_buttons(dialog, description.buttons);
  if (owner != nullptr) {
    join_owners_group(owner, GTK_WINDOW(dialog));
    if (!gtk_widget_get_mapped(GTK_WIDGET(owner))) keep_above_when_shown(owner, GTK_WINDOW(dialog));
  } else {
    // A dialog of no window is a window of its own, which the user can always bring back.
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
  }
  return dialog;
}

// One shown dialog waiting for its answer; it answers once, whether the user responds or the
// dialog is destroyed first.
struct PendingAnswer {
  runtime::OneshotSender<Pressed> answer;
};

// Runs on the UI thread: shows the dialog without blocking the loop and reports the response.
void show_on_ui_thread(const MessageDialog& description, runtime::OneshotSender<Pressed> answer) {
  GtkDialog* dialog = build(description);
  auto* pending = new PendingAnswer{std::move(answer)};
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                     static_cast<PendingAnswer*>(data)->answer.send(gtk::pressed_for(response));
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* pending = static_cast<PendingAnswer*>(data);
                     pending->answer.send(Pressed::Dismissed);
                     delete pending;
                   }),
                   pending);
  gtk_widget_show_all(GTK_WIDGET(dialog));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

namespace gtk {

std::vector<ButtonResponse> buttons_for(const Buttons& buttons) {
  switch (buttons.set) {
    case Buttons::Set::Ok:
      return {{"_OK", GTK_RESPONSE_OK, true}};
    case Buttons::Set::OkCancel:
      return {{"_OK", GTK_RESPONSE_OK, true}, {"_Cancel", GTK_RESPONSE_CANCEL, true}};
    case Buttons::Set::YesNo:
      return {{"_Yes", GTK_RESPONSE_YES, true}, {"_No", GTK_RESPONSE_NO, true}};
    case Buttons::Set::OkCustom:
      return {{buttons.ok_label, kFirstCustom, false}};
    case Buttons::Set::OkCancelCustom:
      return {{buttons.ok_label, kFirstCustom, false},
              {buttons.cancel_label, kSecondCustom, false}};
  }
  return {};
}

Pressed pressed_for(int response) {
  switch (response) {
    case GTK_RESPONSE_OK:
      return Pressed::Ok;
    case GTK_RESPONSE_CANCEL:
      return Pressed::Cancel;
    case GTK_RESPONSE_YES:
      return Pressed::Yes;
    case GTK_RESPONSE_NO:
      return Pressed::No;
    case kFirstCustom:
      return Pressed::FirstCustom;
    case kSecondCustom:
      return Pressed::SecondCustom;
    default:
      return Pressed::Dismissed;
  }
}

}  // namespace gtk

Pressed render(host::WindowHost& host, const MessageDialog& description) {
  return host
      .await<Pressed>([description](runtime::OneshotSender<Pressed> answer) {
        show_on_ui_thread(description, std::move(answer));
      })
      .value_or(Pressed::NotShown);
}

Pressed render_before_event_loop(const MessageDialog& description) {
  GtkDialog* dialog = build(description);
  gtk_window_present(GTK_WINDOW(dialog));
  const Pressed pressed = gtk::pressed_for(gtk_dialog_run(dialog));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  return pressed;
}

}  // namespace tarvuno::dialog
