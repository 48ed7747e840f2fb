// The floor for the startup benchmark: the least a GTK + WebKitGTK program does to show one
// 600 × 400 undecorated window with a page, and with MAIN_URL a hidden 10 × 10 window on that
// page too, as the shell has them. Usage: floor_window SPLASH_URL [MAIN_URL]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

GtkWidget* window_on(const char* url, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !gtk_init_check(&argc, &argv)) return 1;
  if (argc > 2) window_on(argv[2], 10, 10);
  GtkWidget* splash = window_on(argv[1], 600, 400);
  gtk_window_set_title(GTK_WINDOW(splash), "Floor");
  g_signal_connect(splash, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show(splash);
  gtk_main();
  return 0;
}
