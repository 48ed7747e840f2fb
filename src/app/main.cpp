#include <cstdio>
#include <vector>

#include "app/config.hpp"
#include "app/exit_confirmation.hpp"
#include "app/startup.hpp"
#include "host/platform.hpp"
#include "host/window_host.hpp"
#include "process/runner.hpp"

namespace {

using namespace tarvuno;

int fatal(const char* what, const Error& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.message.c_str());
  return 1;
}

Result<std::vector<host::WindowSpec>> configured_windows(const app::Config& config) {
  std::vector<host::WindowSpec> specs;
  for (const host::WindowConfig& window : config.windows) {
    auto url = app::resolve_window_url(config, window.url);
    if (!url) return std::unexpected(url.error());
    specs.push_back(host::WindowSpec{.config = window, .url = url->href(), .scripts = {}});
  }
  return specs;
}

}  // namespace

int main() {
  auto config = app::build_config();
  if (!config) return fatal("invalid application configuration", config.error());

  host::WindowHost host(host::HostSettings{.profile_folder = config->profile_folder,
                                           .default_browser_args = config->default_browser_args},
                        host::make_platform());
  host.set_startup_hook(
      [&config](host::WindowHost& host) { return app::start_startup_sequence(host, *config); });
  host.add_window_event_listener(app::exit_confirmation_hook(*config));

  auto windows = configured_windows(*config);
  if (!windows) return fatal("error while running the application", windows.error());
  auto ran = host.run(std::move(*windows));
  process::kill_all();
  if (!ran) return fatal("error while running the application", ran.error());
  return 0;
}
