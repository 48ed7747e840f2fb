/*
 * Runs the host on GTK's main loop. init comes first, on the thread that is to be the UI thread:
 * it records that thread, opens the display and makes the web context that create_window passes to
 * new windows. run then blocks until quit, which a termination signal also calls, and post queues
 * work for the loop. shutdown releases the context on the same UI thread.
 */
#include "host/gtk/gtk_platform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <filesystem>
#include <thread>
#include <utility>

#include "core/executable_path.hpp"
#include "core/fatal.hpp"

#include "host/gtk/host_channel.hpp"
#include "host/gtk/gtk_window.hpp"

namespace tarvuno::host {

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<gtk::GtkPlatform>();
}

}  // namespace tarvuno::host

namespace tarvuno::host::gtk {
namespace {

// Set by init. Until then it equals no running thread's id, so on_ui_thread is false everywhere.
std::thread::id ui_thread;

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the idle source is destroyed, so the task is freed even if it never ran.
void delete_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

WebKitWebContext* make_context(const HostSettings& settings) {
  const std::filesystem::path data =
      std::filesystem::path(g_get_user_data_dir()) / settings.profile_folder;
  const std::filesystem::path cache =
      std::filesystem::path(g_get_user_cache_dir()) / settings.profile_folder;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  const std::filesystem::path cookies = data / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps its own reference to the manager.
  g_object_unref(manager);
  // The engine loads every module of the folder into the page process, so the folder is the
  // shell's own, beside its executable, never one named when it was built: on another machine
  // that path may be anyone's. Without the folder, page functions are evaluated as scripts.
  if (const auto& executable = current_executable()) {
    // The signal comes as the context is about to start a web process, in time to set the folder.
    // The closure owns the copied path and frees it when the handler goes.
    g_signal_connect_data(
        context, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext* starting, gpointer folder) {
          webkit_web_context_set_web_extensions_directory(starting, static_cast<char*>(folder));
        }),
        g_strdup((executable->parent_path() / page_functions::kFolder).c_str()),
        +[](gpointer folder, GClosure*) { g_free(folder); }, GConnectFlags{});
  }
  return context;
}

void set_default_icon(const HostSettings& settings) {
  const auto size = static_cast<std::size_t>(settings.icon_size);
  // The pixels must be a full square of four bytes each: size 32 needs 32 * 32 * 4 = 4096 bytes. A
  // zero size or any other length leaves the default icon unset.
  if (size == 0 || settings.icon_rgba.size() != size * size * 4) return;
  // Copies the pixels, so the settings need not outlive the icon.
  GBytes* pixels = g_bytes_new(settings.icon_rgba.data(), settings.icon_rgba.size());
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_size,
                                settings.icon_size, settings.icon_size * 4);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  g_bytes_unref(pixels);
}

}  // namespace

void require_ui_thread() {
  CHECK(std::this_thread::get_id() == ui_thread, "gtk: GTK called off the UI thread");
}

GtkPlatform::~GtkPlatform() = default;

void GtkPlatform::shutdown() {
  require_ui_thread();
  // The destructor does not release the context, so its reference is dropped here. The exchange
  // leaves null behind, which makes a second call do nothing.
  if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
}

Result<void> GtkPlatform::init(const HostSettings& settings) {
  ui_thread = std::this_thread::get_id();
  // Unlike gtk_init, this returns false instead of ending the process when no display opens; the
  // context is then never made.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display for GTK");
  context_ = make_context(settings);
  log_page_console_ = settings.log_page_console;
  set_default_icon(settings);
  // A polite stop from the session or a terminal ends the event loop like any other exit.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib runs the callback from the main loop, not inside the signal handler, so it may call
    // GTK. G_SOURCE_CONTINUE keeps it installed for later signals.
    g_unix_signal_add(
        signal_number,
        +[](gpointer self) -> gboolean {
          static_cast<GtkPlatform*>(self)->quit();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  return {};
}

void GtkPlatform::post(std::function<void()> task) {
  // May be called from any thread. The default priority puts tasks ahead of GTK's redraws and
  // ordinary idle work, and tasks of equal priority run in the order they were posted.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  delete_task);
}

bool GtkPlatform::on_ui_thread() const {
  return std::this_thread::get_id() == ui_thread;
}

Result<std::unique_ptr<NativeWindow>> GtkPlatform::create_window(const WindowSpec& spec,
                                                                 NativeCallbacks callbacks,
                                                                 NativeWindow* process_partner) {
  WebKitWebView* related =
      process_partner ? static_cast<GtkNativeWindow*>(process_partner)->view() : nullptr;
  return GtkNativeWindow::create(context_, related, spec, std::move(callbacks), log_page_console_);
}

void GtkPlatform::flush() {
  // Sends the queued requests to the display server without waiting for it to handle them.
  gdk_display_flush(gdk_display_get_default());
}

void GtkPlatform::run() {
  gtk_main();
}

void GtkPlatform::quit() {
  // Makes the innermost gtk_main return.
  gtk_main_quit();
}

}  // namespace tarvuno::host::gtk
