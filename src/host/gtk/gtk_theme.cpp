/*
 * Reads whether GTK's settings mean dark or light, and reacts when they change. ThemeWatch
 * remembers the last theme and reports a switch between the two; ThemeVariant holds a set of
 * widgets to one variant, whatever the settings prefer. Both connect to the default settings with
 * a bare `this` and disconnect when destroyed.
 */
#include "host/gtk/gtk_theme.hpp"

#include <string>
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
  // `theme` points into `name`, so the string is freed after the comparisons.
  g_free(name);
  return dark ? Theme::Dark : Theme::Light;
}

// Starts from the theme in force and does not report it; the callback hears of later changes.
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

// Listens for the theme's name alone, since the variant is fixed by `theme`. The widgets are kept
// as plain pointers and must stay alive as long as this object can restyle them.
ThemeVariant::ThemeVariant(Theme theme, std::vector<GtkWidget*> widgets)
    : settings_(gtk_settings_get_default()), theme_(theme), widgets_(std::move(widgets)) {
  apply();
  g_signal_connect(settings_, "notify::gtk-theme-name",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     static_cast<ThemeVariant*>(self)->apply();
                   }),
                   this);
}

ThemeVariant::~ThemeVariant() {
  g_signal_handlers_disconnect_by_data(settings_, this);
}

// Above the theme the settings choose, below what the application itself styles.
void ThemeVariant::apply() {
  gchar* name = nullptr;
  g_object_get(settings_, "gtk-theme-name", &name, nullptr);
  std::string_view theme = name == nullptr ? std::string_view("Adwaita") : std::string_view(name);
  for (const std::string_view suffix : {"-dark", ":dark"}) {
    // The base name is needed because the variant is passed separately: "Adwaita-dark" and
    // "Adwaita:dark" both become "Adwaita".
    if (theme.ends_with(suffix)) theme.remove_suffix(suffix.size());
  }
  // Copied before `name` is freed, since `theme` still points into it.
  const std::string base(theme);
  g_free(name);
  const char* variant = theme_ == Theme::Dark ? "dark" : nullptr;
  // GTK owns the named provider, so it is not released here.
  GtkCssProvider* named = gtk_css_provider_get_named(base.c_str(), variant);
  // A theme GTK cannot find: its built-in one.
  if (named == nullptr) named = gtk_css_provider_get_named("Adwaita", variant);
  GtkStyleProvider* provider = GTK_STYLE_PROVIDER(named);
  for (GtkWidget* widget : widgets_) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    // Takes the previous provider off first so that old themes do not pile up on the widget; the
    // first run has none to remove.
    if (applied_ != nullptr) gtk_style_context_remove_provider(context, applied_);
    gtk_style_context_add_provider(context, provider, GTK_STYLE_PROVIDER_PRIORITY_SETTINGS);
  }
  applied_ = provider;
}

void ThemeWatch::settings_changed() {
  const Theme theme = current_theme(settings_);
  // Going from one light theme to another, or a second signal for the same switch, changes nothing
  // and is not reported.
  if (theme == theme_) return;
  theme_ = theme;
  changed_(theme);
}

}  // namespace tarvuno::host::gtk
