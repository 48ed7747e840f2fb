#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "host/window_event.hpp"

namespace tarvuno::host::gtk {

// The look the GTK settings choose now.
Theme current_theme(GtkSettings* settings);

// Follows the GTK settings that choose between a light and a dark look and tells each change.
class ThemeWatch {
 public:
  explicit ThemeWatch(std::function<void(Theme)> changed);
  ~ThemeWatch();
  ThemeWatch(const ThemeWatch&) = delete;
  ThemeWatch& operator=(const ThemeWatch&) = delete;

 private:
  void settings_changed();

  GtkSettings* settings_;
  std::function<void(Theme)> changed_;
  Theme theme_;
};

}  // namespace tarvuno::host::gtk
