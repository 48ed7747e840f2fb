#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tarvuno::host::gtk {

// Shows the print dialog for the page of `view` above `parent` and returns at once; the page is
// printed as the user chooses once the dialog is answered. No loop of its own runs meanwhile,
// so every window stays served and the shell can end while the dialog is open.
void show_print_dialog(WebKitWebView* view, GtkWindow* parent);

}  // namespace tarvuno::host::gtk
