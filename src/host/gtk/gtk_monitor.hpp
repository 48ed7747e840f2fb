#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "host/window_attributes.hpp"

namespace tarvuno::host::gtk {

// A GdkMonitor in physical pixels; none for a null monitor.
std::optional<Monitor> monitor_record(GdkMonitor* monitor);

// Every monitor of `display`, in GDK's order.
std::vector<Monitor> monitor_records(GdkDisplay* display);

}  // namespace tarvuno::host::gtk
