// Showing, state, frame, capabilities and looks of a GTK window. The window manager learns of
// them through the EWMH properties GTK sets: _NET_WM_STATE for maximized, fullscreen, above
// and skip-taskbar, the urgency hint of WM_HINTS, and the Motif hints for the functions offered.
#include <limits>

#include "core/fatal.hpp"
#include "text/utf8.hpp"

#include "host/gtk/gtk_platform.hpp"
#include "host/gtk/gtk_window.hpp"

namespace tarvuno::host::gtk {
namespace {

bool has_state(GdkWindow* surface, GdkWindowState state) {
  return surface != nullptr && (gdk_window_get_state(surface) & state) != 0;
}

}  // namespace

GdkWindow* GtkNativeWindow::surface() const {
  return gtk_widget_get_window(GTK_WIDGET(window_));
}

void GtkNativeWindow::show() {
  require_ui_thread();
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void GtkNativeWindow::hide() {
  require_ui_thread();
  gtk_widget_hide(GTK_WIDGET(window_));
}

// The window manager maximises only a window it may resize, so one the user may not resize is
// made resizable until it is restored (`on_state_changed`). Its new size hints go out at once,
// ahead of the request to maximise it.
void GtkNativeWindow::maximize() {
  require_ui_thread();
  if (!resizable_ && !gtk_window_get_resizable(window_)) {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    fixed_size_ = LogicalExtent{width, height};
    gtk_window_set_resizable(window_, TRUE);
    gtk_container_check_resize(GTK_CONTAINER(window_));
  }
  gtk_window_maximize(window_);
}

void GtkNativeWindow::unmaximize() {
  require_ui_thread();
  gtk_window_unmaximize(window_);
}

void GtkNativeWindow::minimize() {
  require_ui_thread();
  gtk_window_iconify(window_);
}

void GtkNativeWindow::unminimize() {
  require_ui_thread();
  gtk_window_deiconify(window_);
}

void GtkNativeWindow::set_fullscreen(bool fullscreen) {
  require_ui_thread();
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
}

void GtkNativeWindow::set_focus() {
  require_ui_thread();
  gtk_window_present(window_);
}

// X knows one kind of request for attention, the urgency hint; both kinds set it.
void GtkNativeWindow::request_user_attention(std::optional<UserAttention> attention) {
  require_ui_thread();
  gtk_window_set_urgency_hint(window_, attention.has_value());
}

void GtkNativeWindow::destroy() {
  require_ui_thread();
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool GtkNativeWindow::is_visible() const {
  require_ui_thread();
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}

bool GtkNativeWindow::is_maximized() const {
  require_ui_thread();
  return gtk_window_is_maximized(window_);
}

bool GtkNativeWindow::is_minimized() const {
  require_ui_thread();
  return has_state(surface(), GDK_WINDOW_STATE_ICONIFIED);
}

bool GtkNativeWindow::is_fullscreen() const {
  require_ui_thread();
  return has_state(surface(), GDK_WINDOW_STATE_FULLSCREEN);
}

bool GtkNativeWindow::is_focused() const {
  require_ui_thread();
  return gtk_window_is_active(window_);
}

void GtkNativeWindow::set_decorations(bool decorations) {
  require_ui_thread();
  gtk_window_set_decorated(window_, decorations);
}

// GTK takes a C string: a NUL would cut the title short.
void GtkNativeWindow::set_title(const std::string& title) {
  require_ui_thread();
  gtk_window_set_title(window_, text::nul_replaced(title).c_str());
}

void GtkNativeWindow::set_resizable(bool resizable) {
  require_ui_thread();
  resizable_ = resizable;
  // A maximised window stays resizable for GTK until it is restored.
  if (resizable || !gtk_window_is_maximized(window_)) gtk_window_set_resizable(window_, resizable);
}

void GtkNativeWindow::set_maximizable(bool maximizable) {
  require_ui_thread();
  maximizable_ = maximizable;
  apply_functions();
}

void GtkNativeWindow::set_minimizable(bool minimizable) {
  require_ui_thread();
  minimizable_ = minimizable;
  apply_functions();
}

void GtkNativeWindow::set_closable(bool closable) {
  require_ui_thread();
  gtk_window_set_deletable(window_, closable);
  apply_functions();
}

// GTK sets the functions itself for the close box alone; they are set here whole, after it. A
// window that takes something away lists what it keeps rather than "all but": not every window
// manager reads the inverted form.
void GtkNativeWindow::apply_functions() const {
  GdkWindow* window = surface();
  if (window == nullptr) return;
  const bool closable = gtk_window_get_deletable(window_);
  if (maximizable_ && minimizable_ && closable) {
    gdk_window_set_functions(window, GDK_FUNC_ALL);
    return;
  }
  const int functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE | (maximizable_ ? GDK_FUNC_MAXIMIZE : 0) |
                        (minimizable_ ? GDK_FUNC_MINIMIZE : 0) | (closable ? GDK_FUNC_CLOSE : 0);
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(functions));
}

void GtkNativeWindow::set_always_on_top(bool always_on_top) {
  require_ui_thread();
  gtk_window_set_keep_above(window_, always_on_top);
}

void GtkNativeWindow::set_skip_taskbar(bool skip) {
  require_ui_thread();
  gtk_window_set_skip_taskbar_hint(window_, skip);
}

// X11 has no way to keep a window out of screen captures: any client may read the screen. The
// request is accepted and changes nothing.
void GtkNativeWindow::set_content_protected(bool) {
  require_ui_thread();
}

void GtkNativeWindow::set_icon(const WindowIcon& icon) {
  require_ui_thread();
  CHECK(icon.width > 0 && icon.height > 0 &&
            icon.rgba.size() == std::size_t{icon.width} * icon.height * 4,
        "gtk: an icon's pixels must match its size");
  // A pixbuf's rows are counted in int; no real icon comes near.
  constexpr std::uint32_t kWidest = std::numeric_limits<int>::max() / 4;
  if (icon.width > kWidest || icon.height > kWidest) return;
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  const int width = static_cast<int>(icon.width), height = static_cast<int>(icon.height);
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
  gtk_window_set_icon(window_, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(pixels);
}

bool GtkNativeWindow::is_decorated() const {
  require_ui_thread();
  return gtk_window_get_decorated(window_);
}

bool GtkNativeWindow::is_resizable() const {
  require_ui_thread();
  return resizable_;
}

bool GtkNativeWindow::is_maximizable() const {
  require_ui_thread();
  return maximizable_;
}

bool GtkNativeWindow::is_minimizable() const {
  require_ui_thread();
  return minimizable_;
}

bool GtkNativeWindow::is_closable() const {
  require_ui_thread();
  return gtk_window_get_deletable(window_);
}

std::string GtkNativeWindow::title() const {
  require_ui_thread();
  const char* title = gtk_window_get_title(window_);
  return title == nullptr ? std::string() : std::string(title);
}

Theme GtkNativeWindow::theme() const {
  require_ui_thread();
  return own_theme_.value_or(current_theme(gtk_settings_get_default()));
}

}  // namespace tarvuno::host::gtk
