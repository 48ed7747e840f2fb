/*
 * Shows GTK's print dialog without blocking and, once it is answered, hands the chosen settings to
 * a WebKit print operation. The response handler holds a reference to the view, and the operation
 * drops its own reference when it finishes.
 */
#include "host/gtk/gtk_print.hpp"

#include <gtk/gtkunixprint.h>

namespace tarvuno::host::gtk {
namespace {

// The dialog holds the web view until it is answered.
void print_as_chosen(GtkPrintUnixDialog* dialog, WebKitWebView* view) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  webkit_print_operation_set_print_settings(operation, settings);
  // The settings come as a new reference to release; the page setup below stays the dialog's and
  // must not be released.
  g_object_unref(settings);
  webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(dialog));
  // The operation lives until the job is done.
  g_signal_connect(operation, "finished",
                   G_CALLBACK(+[](WebKitPrintOperation* self, gpointer) { g_object_unref(self); }),
                   nullptr);
  webkit_print_operation_print(operation);
}

}  // namespace

void show_print_dialog(WebKitWebView* view, GtkWindow* parent) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        // Any other response just closes the dialog. Printing starts before the destroy because it
        // reads the choices from the dialog.
        if (response == GTK_RESPONSE_OK) {
          print_as_chosen(GTK_PRINT_UNIX_DIALOG(self), WEBKIT_WEB_VIEW(data));
        }
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      g_object_ref(view), +[](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags{});
  gtk_widget_show(dialog);
}

}  // namespace tarvuno::host::gtk
