/*
 * Turns the JSON description of a window into a host::WindowConfig, and separately decides whether
 * a described window may be made. Decoding settles the form of the values: the page address
 * becomes external or an application path, and the theme becomes one of two names. It does not
 * judge the label or the URL's scheme, so check_new_window has to run on the decoded config before
 * a window is made from it.
 */
#include "bridge/modules/window_config_decoding.hpp"

#include <algorithm>
#include <cctype>

#include "bridge/events.hpp"
#include "core/url.hpp"

namespace tarvuno::bridge {
namespace {

// "dark" in any letter case is dark; any other name is light.
Result<std::string> theme_named(const json::Json& value) {
  std::string theme = TRY(json::as<std::string>(value));
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 would give where char is signed.
  std::transform(theme.begin(), theme.end(), theme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "DARK" becomes "dark", while "solarized" and an empty name both give "light", so a string is
  // never refused here.
  return theme == "dark" ? "dark" : "light";
}

}  // namespace

Result<host::WindowUrl> decode_window_url(const json::Json& value) {
  if (!value.is_string()) return std::unexpected(json::untagged_mismatch("WindowUrl"));
  std::string text = value.get<std::string>();
  // A failed parse is not an error but the sign of an application path: "settings.html" has no
  // scheme and stays as sent.
  const auto url = Url::parse(text);
  if (!url) return host::WindowUrl::app(std::move(text));
  // Keeps the parser's serialized form instead of the page's text, so later readers see the URL as
  // it was understood.
  return host::WindowUrl::external(url->href());
}

Result<host::WindowConfig> decode_window_config(const json::Json& value) {
  const json::Fields fields = TRY(json::Fields::of(value, "WindowConfig"));
  host::WindowConfig config;
  using json::field;
  // The first name is the camelCase key and the alias its kebab-case form; single-word keys need
  // none. Only `url` and `theme` pass through a decoder of their own.
  TRY(fields.read({
      field("label", config.label),
      field("url", config.url, decode_window_url),
      field("userAgent", config.user_agent).alias("user-agent"),
      field("fileDropEnabled", config.file_drop_enabled).alias("file-drop-enabled"),
      field("center", config.center),
      field("x", config.x),
      field("y", config.y),
      field("width", config.width),
      field("height", config.height),
      field("minWidth", config.min_width).alias("min-width"),
      field("minHeight", config.min_height).alias("min-height"),
      field("maxWidth", config.max_width).alias("max-width"),
      field("maxHeight", config.max_height).alias("max-height"),
      field("resizable", config.resizable),
      field("maximizable", config.maximizable),
      field("minimizable", config.minimizable),
      field("closable", config.closable),
      field("title", config.title),
      field("fullscreen", config.fullscreen),
      field("focus", config.focus),
      field("transparent", config.transparent),
      field("maximized", config.maximized),
      field("visible", config.visible),
      field("decorations", config.decorations),
      field("alwaysOnTop", config.always_on_top).alias("always-on-top"),
      field("contentProtected", config.content_protected).alias("content-protected"),
      field("skipTaskbar", config.skip_taskbar).alias("skip-taskbar"),
      field("theme", config.theme, theme_named),
      field("titleBarStyle", config.title_bar_style).alias("title-bar-style"),
      field("hiddenTitle", config.hidden_title).alias("hidden-title"),
      field("acceptFirstMouse", config.accept_first_mouse).alias("accept-first-mouse"),
      field("tabbingIdentifier", config.tabbing_identifier).alias("tabbing-identifier"),
      field("additionalBrowserArgs", config.additional_browser_args)
          .alias("additional-browser-args"),
  }));
  return config;
}

Result<void> check_new_window(const host::WindowConfig& config) {
  if (config.url.kind == host::WindowUrl::Kind::External) {
    // The scheme is taken from a parse of the stored value, not from a text prefix. A value marked
    // external that does not parse ends the check with the parser's error. Application paths skip
    // this block.
    const std::string scheme = TRY(Url::parse(config.url.value)).scheme();
    if (scheme == "data") return fail(std::string(kDataUrlRefused));
    if (scheme == "javascript") return fail(std::string(kJavascriptUrlRefused));
  }
  if (!is_valid_window_label(config.label)) return fail(std::string(kInvalidWindowLabel));
  return {};
}

}  // namespace tarvuno::bridge
