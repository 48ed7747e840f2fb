#include <cstdio>
#include <memory>
#include <vector>

#include "app/config.hpp"
#include "app/exit_confirmation.hpp"
#include "app/startup.hpp"
#include "app/update_host.hpp"
#include "app/window_icon.hpp"
#include "bridge/bridge.hpp"
#include "core/build_target.hpp"
#include "host/platform.hpp"
#include "host/window_host.hpp"
#include "process/runner.hpp"
#include "single_instance/handoff_line.hpp"
#include "single_instance/plugin.hpp"
#include "updater/platform_installer.hpp"
#include "updater/update_flows.hpp"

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

updater::WindowsInstallMode windows_install_mode(app::InstallMode mode) {
  switch (mode) {
    case app::InstallMode::BasicUi:
      return updater::WindowsInstallMode::BasicUi;
    case app::InstallMode::Quiet:
      return updater::WindowsInstallMode::Quiet;
    case app::InstallMode::Passive:
      return updater::WindowsInstallMode::Passive;
  }
  return updater::WindowsInstallMode::Passive;
}

updater::UpdaterSettings updater_settings(const app::Config& config) {
  return updater::UpdaterSettings{
      .active = config.updates.active,
      .dialog = config.updates.dialog,
      .endpoints = config.updates.endpoints,
      .pubkey = config.updates.public_key,
      .product_name = config.product_name,
      .current_version = config.version,
      .install_mode = windows_install_mode(config.updates.install_mode),
      .installer_args = config.updates.installer_args,
  };
}

}  // namespace

int main(int argc, char** argv) {
  auto config = app::build_config();
  if (!config) return fatal("invalid application configuration", config.error());

  auto bridge = bridge::Bridge::create(bridge::BridgeSettings{
      .app_url = config->frontend_url,
      .remote_access = config->remote_access,
      .page = {.os_name = std::string(build_target()),
               .asset_scheme = config->security.http_scheme ? "http" : "https",
               .global_api = config->global_api,
               .freeze_prototype = config->security.freeze_prototype},
      .on_page_load = {}});
  if (!bridge) return fatal("error while running the application", bridge.error());

  host::WindowHost host(host::HostSettings{.profile_folder = config->profile_folder,
                                           .default_browser_args = config->default_browser_args,
                                           .icon_rgba = config->window_icon,
                                           .icon_size = app::kWindowIconSize},
                        host::make_platform());
  (*bridge)->attach(host);
  host.set_startup_hook([&](host::WindowHost& host) -> Result<void> {
    if (auto started = app::start_startup_sequence(host, *config); !started) return started;
    updater::start_update_checking(
        updater_settings(*config), std::make_shared<app::UpdateHost>(host, *bridge),
        updater::make_platform_installer(updater_settings(*config),
                                         std::vector<std::string>(argv + 1, argv + argc)));
    return {};
  });
  host.add_window_event_listener(app::exit_confirmation_hook(*config));
  host.add_plugin(std::make_shared<single_instance::SingleInstancePlugin>(
      config->identifier,
      [&config, events = &(*bridge)->events()](std::vector<std::string> args, std::string cwd) {
        std::fputs(single_instance::format_handoff_line(config->product_name, args, cwd).c_str(),
                   stdout);
        std::fflush(stdout);
        if (auto sent = events->emit_to_all(single_instance::kHandoffEvent,
                                            single_instance::handoff_payload(args, cwd));
            !sent) {
          std::fprintf(stderr, "single-instance: %s\n", sent.error().message.c_str());
        }
      }));

  auto windows = configured_windows(*config);
  if (!windows) return fatal("error while running the application", windows.error());
  auto ran = host.run(std::move(*windows));
  process::kill_all();
  if (!ran) return fatal("error while running the application", ran.error());
  return 0;
}
