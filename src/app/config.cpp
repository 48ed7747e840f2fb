/*
 * Builds the application's configuration from constants and answers questions about its windows.
 * build_config() parses the version, the addresses and the open pattern as it goes and returns at
 * the first one that fails, with its name in the error. The window helpers decide by label, so the
 * labels given in configured_windows() and the ones tested further down have to change together.
 */
#include "app/config.hpp"

#include "app/build_settings.hpp"
#include "app/window_icon.hpp"
#include "host/window_url.hpp"

// Defined in another source file; a const at namespace scope is local to its file unless declared
// extern.
extern const std::string_view kBuiltInSplashPage;

namespace tarvuno::app {
namespace {

constexpr std::string_view kIdentifier = "com.tarvuno";
constexpr std::string_view kFrontendUrl = "http://localhost:9990/";
constexpr std::string_view kBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
constexpr std::string_view kOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
constexpr std::string_view kReleasePath =
    "/release?target={{target}}&arch={{arch}}&version={{current_version}}";

template <class T>
Result<T> named(std::string_view what, Result<T> value) {
  if (!value) return fail("invalid " + std::string(what) + ": " + value.error().message);
  return value;
}

std::vector<host::WindowConfig> configured_windows(const std::string& splash_url) {
  host::WindowConfig main_window;
  main_window.label = "main";
  main_window.url = host::WindowUrl::app("index.html");
  main_window.title = std::string(kProductName);
  main_window.width = 10;
  main_window.height = 10;
  main_window.center = true;
  main_window.visible = false;
  main_window.decorations = false;

  // The splash starts as a copy of the main window, so title, centring and the missing decorations
  // carry over; label, address, size and visibility must be set anew.
  host::WindowConfig splash = main_window;
  splash.label = "splashscreen";
  splash.url = host::WindowUrl::external(splash_url);
  splash.width = 600;
  splash.height = 400;
  splash.visible = true;
  return {main_window, splash};
}

}  // namespace

Result<Config> build_config() {
  Config config;
  config.product_name = kProductName;
  config.identifier = kIdentifier;

  config.version = TRY(named("version", Version::parse(kVersion)));
  config.frontend_url = TRY(named("front-end base URL", Url::parse(kFrontendUrl)));

  const std::string api_origin(kApiOrigin);
  const Url splash = TRY(named("splash URL", Url::parse(api_origin + "/splashscreen")));
  config.windows = configured_windows(splash.href());

  const std::string endpoint = api_origin + std::string(kReleasePath);
  // Parsed only as a check. The text itself is stored, since its {{...}} placeholders are filled
  // in later.
  TRY(named("update endpoint", Url::parse(endpoint)));
  config.updates.endpoints = {endpoint};
  config.updates.public_key = kUpdatePublicKey;

  config.profile_folder = kIdentifier;
  config.default_browser_args = kBrowserArgs;
  config.external_programs = {"bin/tarvuno"};
  config.backend_name = "tarvuno";
  config.window_icon.assign(kWindowIcon.begin(), kWindowIcon.end());

  config.shell.open = TRY(named("shell open pattern", text::Regex::compile(kOpenPattern)));
  config.shell.programs = {bridge::AllowedProgram{.name = "bin/tarvuno",
                                                  .command = "",
                                                  .slots = std::vector<bridge::ArgumentSlot>{},
                                                  .sidecar = true}};
  config.file_system_scope = {"bin/chrome-win/*", "node_modules/*", "Buku Panduan Tarvuno.pdf"};
  return config;
}

std::optional<std::string> process_partner(const host::WindowConfig& window) {
  if (window.label != "splashscreen") return std::nullopt;
  return std::string("main");
}

// The opposite default from its neighbours: a window with an unknown label does load its page at
// once, but gets no process partner and no fallback page.
bool loads_page_at_creation(const host::WindowConfig& window) {
  return window.label != "main";
}

std::optional<std::string> fallback_page(const host::WindowConfig& window) {
  if (window.label != "splashscreen") return std::nullopt;
  return std::string(kBuiltInSplashPage);
}

Result<Url> resolve_window_url(const Config& config, const host::WindowUrl& url) {
  return host::resolve_window_url(config.frontend_url, url);
}

}  // namespace tarvuno::app
