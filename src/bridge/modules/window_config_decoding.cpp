#include "bridge/modules/window_config_decoding.hpp"

#include <algorithm>
#include <cctype>

#include "bridge/events.hpp"
#include "core/url.hpp"

namespace tarvuno::bridge {
namespace {

// The fields of a window description, each under its camelCase name or its kebab-case form.
class ConfigFields {
 public:
  explicit ConfigFields(const json::Fields& fields) : fields_(fields) {}

  // Absent keeps `value` as it is.
  template <class T>
  Result<void> read(std::string_view name, std::string_view alias, T& value) const {
    const json::Json* found = TRY(find(name, alias));
    if (found != nullptr) value = TRY(json::as<T>(*found));
    return {};
  }
  template <class T>
  Result<void> read(std::string_view name, T& value) const {
    return read(name, {}, value);
  }

  // Absent and null both leave none.
  template <class T>
  Result<void> read(std::string_view name, std::string_view alias, std::optional<T>& value) const {
    const json::Json* found = TRY(find(name, alias));
    value.reset();
    if (found != nullptr && !found->is_null()) value = TRY(json::as<T>(*found));
    return {};
  }
  template <class T>
  Result<void> read(std::string_view name, std::optional<T>& value) const {
    return read(name, {}, value);
  }

  Result<const json::Json*> find(std::string_view name, std::string_view alias) const {
    const json::Json* named = fields_.find(name);
    const json::Json* aliased = alias.empty() ? nullptr : fields_.find(alias);
    if (named != nullptr && aliased != nullptr) {
      return fail("duplicate field `" + std::string(name) + "`");
    }
    return named != nullptr ? named : aliased;
  }

 private:
  const json::Fields& fields_;
};

bool is_dark(std::string theme) {
  std::transform(theme.begin(), theme.end(), theme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return theme == "dark";
}

}  // namespace

Result<host::WindowUrl> decode_window_url(const json::Json& value) {
  if (!value.is_string()) return std::unexpected(json::untagged_mismatch("WindowUrl"));
  std::string text = value.get<std::string>();
  const auto url = Url::parse(text);
  if (!url) return host::WindowUrl::app(std::move(text));
  if (url->scheme() == "data") return fail(std::string(kDataUrlRefused));
  if (url->scheme() == "javascript") return fail(std::string(kJavascriptUrlRefused));
  return host::WindowUrl::external(url->href());
}

Result<host::WindowConfig> decode_window_config(const json::Json& value) {
  const json::Fields fields = TRY(json::Fields::of(value, "WindowConfig"));
  const ConfigFields config_fields(fields);
  const ConfigFields& f = config_fields;
  host::WindowConfig config;

  TRY(f.read("label", config.label));
  if (!is_valid_window_label(config.label)) return fail(std::string(kInvalidWindowLabel));
  if (const json::Json* url = fields.find("url")) config.url = TRY(decode_window_url(*url));
  TRY(f.read("userAgent", "user-agent", config.user_agent));
  TRY(f.read("fileDropEnabled", "file-drop-enabled", config.file_drop_enabled));
  TRY(f.read("center", config.center));
  TRY(f.read("x", config.x));
  TRY(f.read("y", config.y));
  TRY(f.read("width", config.width));
  TRY(f.read("height", config.height));
  TRY(f.read("minWidth", "min-width", config.min_width));
  TRY(f.read("minHeight", "min-height", config.min_height));
  TRY(f.read("maxWidth", "max-width", config.max_width));
  TRY(f.read("maxHeight", "max-height", config.max_height));
  TRY(f.read("resizable", config.resizable));
  TRY(f.read("maximizable", config.maximizable));
  TRY(f.read("minimizable", config.minimizable));
  TRY(f.read("closable", config.closable));
  TRY(f.read("title", config.title));
  TRY(f.read("fullscreen", config.fullscreen));
  TRY(f.read("focus", config.focus));
  TRY(f.read("transparent", config.transparent));
  TRY(f.read("maximized", config.maximized));
  TRY(f.read("visible", config.visible));
  TRY(f.read("decorations", config.decorations));
  TRY(f.read("alwaysOnTop", "always-on-top", config.always_on_top));
  TRY(f.read("contentProtected", "content-protected", config.content_protected));
  TRY(f.read("skipTaskbar", "skip-taskbar", config.skip_taskbar));
  std::optional<std::string> theme;
  TRY(f.read("theme", theme));
  if (theme) config.theme = is_dark(*theme) ? "dark" : "light";
  TRY(f.read("titleBarStyle", "title-bar-style", config.title_bar_style));
  TRY(f.read("hiddenTitle", "hidden-title", config.hidden_title));
  TRY(f.read("acceptFirstMouse", "accept-first-mouse", config.accept_first_mouse));
  TRY(f.read("tabbingIdentifier", "tabbing-identifier", config.tabbing_identifier));
  TRY(f.read("additionalBrowserArgs", "additional-browser-args", config.additional_browser_args));
  return config;
}

}  // namespace tarvuno::bridge
