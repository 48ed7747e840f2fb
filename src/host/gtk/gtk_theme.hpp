#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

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

// A window's own theme, whatever variant the settings prefer: keeps `widgets` in the light or
// dark variant of the theme the GTK settings name, and follows a change of that name. The
// widgets outlive it.
class ThemeVariant {
 public:
  ThemeVariant(Theme theme, std::vector<GtkWidget*> widgets);
  ~ThemeVariant();
  ThemeVariant(const ThemeVariant&) = delete;
  ThemeVariant& operator=(const ThemeVariant&) = delete;

 private:
  void apply();

  GtkSettings* settings_;
  Theme theme_;
  std::vector<GtkWidget*> widgets_;
  GtkStyleProvider* applied_ = nullptr;  // GTK's own, kept for the life of the process
};

}  // namespace tarvuno::host::gtk
