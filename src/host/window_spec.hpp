#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/window_config.hpp"

namespace tarvuno::host {

// A window ready to be created: its description, the absolute address of its page and the
// scripts to run at the start of every document of every frame, after the host's own script.
struct WindowSpec {
  WindowConfig config;
  std::string url;
  std::vector<std::string> scripts;
  // Shown instead of the engine's error page when the page cannot be loaded at all; none keeps
  // the engine's page.
  std::optional<std::string> fallback_page;
  // false: the window starts without its page, which its first `reload` loads.
  bool load_page = true;
  // The open window whose page process this window's page shares, where the engine runs pages
  // in processes of their own; none gives the page a process of its own.
  std::optional<std::string> shares_process_with;
};

// What the backend shares between all windows.
struct HostSettings {
  // The folder, inside the user's data folder, where every web view keeps its profile.
  std::string profile_folder;
  // Browser arguments for web views whose description gives none (only some engines use them).
  std::string default_browser_args;
  // The icon of every window: square, RGBA, row by row.
  std::vector<std::uint8_t> icon_rgba{};
  int icon_size = 0;
  // Whether every window's page console (its messages, uncaught errors and unhandled
  // rejections) goes to standard error and the log, with the window's label and where it came
  // from.
  bool log_page_console = false;
};

}  // namespace tarvuno::host
