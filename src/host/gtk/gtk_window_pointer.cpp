// The pointer over a GTK window: its shape, grab and position, clicks passing through, and
// moving or resizing the window by the pointer.
#include <optional>

#include "host/gtk/gtk_cursor.hpp"
#include "host/gtk/gtk_platform.hpp"
#include "host/gtk/gtk_window.hpp"

namespace tarvuno::host::gtk {
namespace {

constexpr int kResizeBorder = 5;

std::optional<GdkWindowEdge> edge_at(int x, int y, int width, int height) {
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

GdkDevice* pointer_of(GdkWindow* window) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
}

Error not_shown() {
  return Error("the window is not shown");
}

}  // namespace

void GtkNativeWindow::on_pointer(bool pressed) {
  if (!pressed || !resizable_ || gtk_window_get_decorated(window_)) return;
  GdkWindow* window = surface();
  if (window == nullptr) return;
  GdkDevice* pointer = pointer_of(window);
  int x = 0, y = 0, root_x = 0, root_y = 0;
  gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  const auto edge = edge_at(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
  if (edge) gtk_window_begin_resize_drag(window_, *edge, 1, root_x, root_y, GDK_CURRENT_TIME);
}

// The shape goes on the web view's surface too, which covers the whole client area; the page
// sets its own shapes there as the pointer moves over it.
void GtkNativeWindow::apply_cursor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkCursor* cursor = cursor_visible_ ? gdk_cursor_new_from_name(display, cursor_name(cursor_icon_))
                                      : gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR);
  for (GdkWindow* window : {surface(), gtk_widget_get_window(GTK_WIDGET(view_))}) {
    if (window != nullptr) gdk_window_set_cursor(window, cursor);
  }
  if (cursor != nullptr) g_object_unref(cursor);
}

void GtkNativeWindow::set_cursor_icon(CursorIcon icon) {
  require_ui_thread();
  cursor_icon_ = icon;
  apply_cursor();
}

void GtkNativeWindow::set_cursor_visible(bool visible) {
  require_ui_thread();
  cursor_visible_ = visible;
  apply_cursor();
}

Result<void> GtkNativeWindow::set_cursor_grab(bool grab) {
  require_ui_thread();
  GdkWindow* window = surface();
  if (window == nullptr) return std::unexpected(not_shown());
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  if (!grab) {
    gdk_seat_ungrab(seat);
    return {};
  }
  if (gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_POINTER, TRUE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    return fail("the pointer could not be grabbed");
  }
  return {};
}

Result<void> GtkNativeWindow::set_cursor_position(PhysicalPosition position) {
  require_ui_thread();
  GdkWindow* window = surface();
  if (window == nullptr) return std::unexpected(not_shown());
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  gdk_device_warp(pointer_of(window), gdk_window_get_screen(window),
                  x + to_logical_coordinate(position.x), y + to_logical_coordinate(position.y));
  return {};
}

void GtkNativeWindow::set_ignore_cursor_events(bool ignore) {
  require_ui_thread();
  ignore_cursor_events_ = ignore;
  apply_input_shape();
}

// An empty input shape lets every click through to the windows below; none restores the whole.
void GtkNativeWindow::apply_input_shape() const {
  GdkWindow* window = surface();
  if (window == nullptr) return;
  if (!ignore_cursor_events_) {
    gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
    return;
  }
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_input_shape_combine_region(window, nothing, 0, 0);
  cairo_region_destroy(nothing);
}

// The window manager moves the window until the button comes up. A button already released
// starts nothing: the window would otherwise follow the pointer until the next click.
Result<void> GtkNativeWindow::start_dragging() {
  require_ui_thread();
  GdkWindow* window = surface();
  if (window == nullptr) return std::unexpected(not_shown());
  GdkDevice* pointer = pointer_of(window);
  GdkModifierType buttons{};
  gdk_device_get_state(pointer, window, nullptr, &buttons);
  if ((buttons & GDK_BUTTON1_MASK) == 0) return {};
  int root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  gtk_window_begin_move_drag(window_, 1, root_x, root_y, GDK_CURRENT_TIME);
  return {};
}

}  // namespace tarvuno::host::gtk
