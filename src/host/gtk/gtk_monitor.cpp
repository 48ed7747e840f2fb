/*
 * Converts GDK's monitors into the host's own records, multiplying sizes and positions by each
 * monitor's scale factor.
 */
#include "host/gtk/gtk_monitor.hpp"

namespace tarvuno::host::gtk {

// GDK gives a monitor's geometry in logical pixels of its own scale factor.
std::optional<Monitor> monitor_record(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // The string stays GDK's; the record takes a copy, or no name when GDK knows none.
  const char* model = gdk_monitor_get_model(monitor);
  // With scale 2, a 1920x1080 area at x 1920 becomes 3840x2160 at x 3840.
  return Monitor{
      .name = model == nullptr ? std::nullopt : std::optional<std::string>(model),
      .size = {static_cast<std::uint32_t>(area.width * scale),
               static_cast<std::uint32_t>(area.height * scale)},
      .position = {area.x * scale, area.y * scale},
      .scale_factor = static_cast<double>(scale),
  };
}

std::vector<Monitor> monitor_records(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    // A null monitor gives no record, so the list can be shorter than the count.
    if (auto record = monitor_record(gdk_display_get_monitor(display, i))) {
      monitors.push_back(std::move(*record));
    }
  }
  return monitors;
}

}  // namespace tarvuno::host::gtk
