// Sizes, positions, size limits and monitors of a GTK window. GTK works in logical pixels of the
// window's integer scale factor; the host's values are physical.
#include <algorithm>
#include <cmath>

#include "host/gtk/gtk_monitor.hpp"
#include "host/gtk/gtk_platform.hpp"
#include "host/gtk/gtk_window.hpp"

namespace tarvuno::host::gtk {
namespace {

// X11 coordinates and sizes are 16-bit; GTK takes nothing beyond them.
constexpr long kLargestCoordinate = 32767;

}  // namespace

int GtkNativeWindow::to_logical_coordinate(std::int32_t physical) const {
  const long logical = std::lround(static_cast<double>(physical) / scale());
  return static_cast<int>(std::clamp(logical, -kLargestCoordinate - 1, kLargestCoordinate));
}

int GtkNativeWindow::scale() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

// GTK refuses windows without area, so no side is less than one logical pixel.
int GtkNativeWindow::to_logical(std::uint32_t physical) const {
  const long logical = std::lround(static_cast<double>(physical) / scale());
  return static_cast<int>(std::clamp(logical, 1L, kLargestCoordinate));
}

// As large as the whole desktop at most, the bound Windows puts on its windows: a page laid out
// far beyond every screen would cost the engine memory and time for nothing anyone sees.
GtkNativeWindow::LogicalExtent GtkNativeWindow::within_desktop(LogicalExtent extent) const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  const int count = gdk_display_get_n_monitors(display);
  if (count == 0) return extent;
  GdkRectangle desktop{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &desktop);
  for (int i = 1; i < count; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    gdk_rectangle_union(&desktop, &area, &desktop);
  }
  return {std::clamp(extent.width, 1, std::max(1, desktop.width)),
          std::clamp(extent.height, 1, std::max(1, desktop.height))};
}

double GtkNativeWindow::scale_factor() const {
  require_ui_thread();
  return scale();
}

PhysicalSize GtkNativeWindow::inner_size() const {
  require_ui_thread();
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int factor = scale();
  return {static_cast<std::uint32_t>(width * factor), static_cast<std::uint32_t>(height * factor)};
}

PhysicalSize GtkNativeWindow::outer_size() const {
  require_ui_thread();
  GdkWindow* window = surface();
  if (window == nullptr) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(window, &frame);
  const int factor = scale();
  return {static_cast<std::uint32_t>(frame.width * factor),
          static_cast<std::uint32_t>(frame.height * factor)};
}

PhysicalPosition GtkNativeWindow::inner_position() const {
  require_ui_thread();
  GdkWindow* window = surface();
  if (window == nullptr) return outer_position();
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  const int factor = scale();
  return {x * factor, y * factor};
}

// With the default gravity GTK places and reports the top-left corner of the frame.
PhysicalPosition GtkNativeWindow::outer_position() const {
  require_ui_thread();
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int factor = scale();
  return {x * factor, y * factor};
}

// A window the user cannot resize keeps the size GTK computes from its request, so that is what
// changes there.
void GtkNativeWindow::set_inner_size(PhysicalSize size) {
  require_ui_thread();
  const LogicalExtent extent = within_desktop({to_logical(size.width), to_logical(size.height)});
  if (resizable_) {
    gtk_window_resize(window_, extent.width, extent.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(window_), extent.width, extent.height);
  }
}

void GtkNativeWindow::set_min_inner_size(std::optional<PhysicalSize> size) {
  require_ui_thread();
  min_size_.reset();
  if (size) min_size_ = within_desktop({to_logical(size->width), to_logical(size->height)});
  apply_size_limits();
}

void GtkNativeWindow::set_max_inner_size(std::optional<PhysicalSize> size) {
  require_ui_thread();
  max_size_.reset();
  if (size) max_size_ = LogicalExtent{to_logical(size->width), to_logical(size->height)};
  apply_size_limits();
}

// Both limits go to GTK together; setting the hints replaces the earlier ones.
void GtkNativeWindow::apply_size_limits() {
  GdkGeometry geometry{};
  int hints = 0;
  if (min_size_) {
    geometry.min_width = min_size_->width;
    geometry.min_height = min_size_->height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    geometry.max_width = max_size_->width;
    geometry.max_height = max_size_->height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void GtkNativeWindow::set_outer_position(PhysicalPosition position) {
  require_ui_thread();
  gtk_window_move(window_, to_logical_coordinate(position.x), to_logical_coordinate(position.y));
}

// In the middle of the work area of the window's monitor, frame included.
void GtkNativeWindow::center() {
  require_ui_thread();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  GdkWindow* window = surface();
  GdkMonitor* monitor = window != nullptr ? gdk_display_get_monitor_at_window(display, window)
                                          : gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  if (window != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(window_, &width, &height);
  }
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

std::optional<Monitor> GtkNativeWindow::current_monitor() const {
  require_ui_thread();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (GdkWindow* window = surface()) {
    return monitor_record(gdk_display_get_monitor_at_window(display, window));
  }
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return monitor_record(gdk_display_get_monitor_at_point(display, x, y));
}

std::optional<Monitor> GtkNativeWindow::primary_monitor() const {
  require_ui_thread();
  return monitor_record(
      gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_))));
}

std::vector<Monitor> GtkNativeWindow::available_monitors() const {
  require_ui_thread();
  return monitor_records(gtk_widget_get_display(GTK_WIDGET(window_)));
}

}  // namespace tarvuno::host::gtk
