#include "host/gtk/gtk_theme.hpp"

#include <string_view>
#include <utility>

namespace tarvuno::host::gtk {

// Dark when the application asks for the dark variant, or when the theme itself is a dark
// variant ("Adwaita-dark", or "Adwaita:dark" as GTK_THEME spells it).
Theme current_theme(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  const std::string_view theme = name == nullptr ? std::string_view() : std::string_view(name);
  const bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
  g_free(name);
  return dark ? Theme::Dark : Theme::Light;
}

ThemeWatch::ThemeWatch(std::function<void(Theme)> changed)
    : settings_(gtk_settings_get_default()),
      changed_(std::move(changed)),
      theme_(current_theme(settings_)) {
  for (const char* signal :
       {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    g_signal_connect(settings_, signal, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<ThemeWatch*>(self)->settings_changed();
                     }),
                     this);
  }
}

ThemeWatch::~ThemeWatch() {
  g_signal_handlers_disconnect_by_data(settings_, this);
}

void ThemeWatch::settings_changed() {
  const Theme theme = current_theme(settings_);
  if (theme == theme_) return;
  theme_ = theme;
  changed_(theme);
}

}  // namespace tarvuno::host::gtk
