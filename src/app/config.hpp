#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/message.hpp"
#include "bridge/modules/shell_policy.hpp"
#include "core/result.hpp"
#include "core/semver.hpp"
#include "core/url.hpp"
#include "host/window_config.hpp"
#include "text/regex.hpp"

namespace tarvuno::app {

enum class InstallMode { BasicUi, Quiet, Passive };

struct UpdateSettings {
  bool active = true;
  bool dialog = true;
  // Kept verbatim: the check fills in {{current_version}}, {{target}} and {{arch}}.
  std::vector<std::string> endpoints;
  std::string public_key;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
};

struct SecuritySettings {
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false;
  bool disable_asset_csp_rewriting = false;
  bool http_scheme = false;
};

// The application's configuration, built once before the window host starts and then shared
// read-only by every thread.
struct Config {
  std::string product_name;
  Version version;
  std::string identifier;

  // Where the main page comes from; pages on its origin are the application's own.
  Url frontend_url;
  // Where the backend serves its pages: its port is the one checked to be the backend's own. The
  // frontend's URL, unless the dev mode serves the pages from elsewhere.
  Url backend_url;
  // false: the shell starts no backend and reveals the main window once its page answers.
  bool start_backend = true;
  // Whether what pages write to their console, their uncaught errors and their unhandled
  // rejections go to standard error and the log.
  bool log_page_console = false;
  bool global_api = true;

  std::vector<host::WindowConfig> windows;
  std::string profile_folder;
  std::string default_browser_args;

  std::vector<std::string> external_programs;
  std::string backend_name;
  std::vector<std::uint8_t> window_icon;  // 32 × 32 RGBA

  UpdateSettings updates;
  SecuritySettings security;
  std::vector<bridge::RemoteAccess> remote_access;
  bridge::ShellScope shell;
  std::vector<std::string> file_system_scope;
};

// Builds the record; a value that does not parse is named in the error.
Result<Config> build_config();

// What a configured window shows when its page cannot be loaded: the built-in splash for the
// splash window, whose page lives on the vendor's server; the engine's own page for the others.
std::optional<std::string> fallback_page(const host::WindowConfig& window);

// Whether a configured window loads its page as soon as it exists. The main window's page is
// the backend's, which cannot answer before the backend has started: the startup task loads it
// once the backend takes connections.
bool loads_page_at_creation(const host::WindowConfig& window);

// The configured window whose page process a configured window's page shares: the main window
// runs in the splash's, which is on screen first, so the shell starts one page process instead
// of two.
std::optional<std::string> process_partner(const host::WindowConfig& window);

// The address a window's page is loaded from: "index.html" stands for the base URL itself,
// other application paths are joined to it, external URLs are taken as they are.
Result<Url> resolve_window_url(const Config& config, const host::WindowUrl& url);

}  // namespace tarvuno::app
