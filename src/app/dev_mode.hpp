// The page developers' mode, in builds configured with TARVUNO_DEV_MODE alone: a release build
// neither compiles nor reads any of it.
#pragma once

#include <optional>
#include <string_view>

#include "app/config.hpp"
#include "core/result.hpp"
#include "core/url.hpp"

namespace tarvuno::app {

inline constexpr std::string_view kDevUrlVariable = "TARVUNO_DEV_URL";
inline constexpr std::string_view kDevNoBackendVariable = "TARVUNO_DEV_NO_BACKEND";

// What the developer asked for through the environment.
struct DevMode {
  // A dev server whose pages the main window shows, on the application's standing.
  std::optional<Url> url;
  // Starts no backend.
  bool no_backend = false;
};

// The two variables' values as the environment gives them (nullopt: unset). A URL that is not
// http or https with a host, a switch that is neither "1" nor "0", or no backend without a dev
// URL is refused, naming the variable.
Result<DevMode> read_dev_mode(std::optional<std::string_view> url,
                              std::optional<std::string_view> no_backend);

// `read_dev_mode` of this process's environment.
Result<DevMode> dev_mode_from_environment();

// The configuration as the dev mode changes it: the dev server's origin becomes the local
// origin and the main page, the backend stays where it serves, and pages' consoles are logged.
void apply_dev_mode(Config& config, const DevMode& dev);

}  // namespace tarvuno::app
