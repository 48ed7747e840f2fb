#pragma once

#include <optional>
#include <string>

namespace tarvuno::host {

// Where a window's page comes from: a path among the application's pages, resolved against the
// front-end base URL, or an absolute URL outside it.
struct WindowUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value = "index.html";

  static WindowUrl app(std::string path) { return {Kind::App, std::move(path)}; }
  static WindowUrl external(std::string url) { return {Kind::External, std::move(url)}; }
};

// Everything a window is created from. Fields that only mean something on another platform
// are kept so a description reads the same everywhere.
struct WindowConfig {
  std::string label = "main";
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool file_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title = "Untitled window";
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme;  // "light" or "dark"; none follows the system
  std::string title_bar_style = "visible";
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
};

}  // namespace tarvuno::host
