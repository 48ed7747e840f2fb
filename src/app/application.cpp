/*
 * Wires the parts of the shell together and hands control to the window host. The configuration is
 * turned into settings for the bridge, its modules, the host and the updater. The order matters:
 * the bridge has its modules before it is attached to the host, and the host has its startup hook,
 * event listener and plugin before run() is called. The startup sequence and the update checks are
 * not started directly but from the hook, which gets the host to work on.
 */
#include "app/application.hpp"

#include <memory>

#include "app/build_settings.hpp"
#include "app/exit_confirmation.hpp"
#include "app/launch.hpp"
#include "app/startup.hpp"
#include "app/update_host.hpp"
#include "app/window_icon.hpp"
#include "bridge/bridge.hpp"
#include "bridge/modules/app_module.hpp"
#include "bridge/modules/dialog_module.hpp"
#include "bridge/modules/notification_module.hpp"
#include "bridge/modules/shell_module.hpp"
#include "bridge/modules/window_module.hpp"
#include "core/build_target.hpp"
#include "host/platform.hpp"
#include "host/window_host.hpp"
#include "updater/package_installation.hpp"
#include "updater/update_flows.hpp"

namespace {

using namespace tarvuno;

// Returns at the first window whose address does not resolve, so the host gets a spec for each
// configured window, in the order of config.windows, or none at all.
Result<std::vector<host::WindowSpec>> configured_windows(const app::Config& config) {
  std::vector<host::WindowSpec> specs;
  for (const host::WindowConfig& window : config.windows) {
    const Url url = TRY(app::resolve_window_url(config, window.url));
    specs.push_back(host::WindowSpec{.config = window,
                                     .url = url.href(),
                                     .scripts = {},
                                     .fallback_page = app::fallback_page(window),
                                     .load_page = app::loads_page_at_creation(window),
                                     .shares_process_with = app::process_partner(window)});
  }
  return specs;
}

// There is no default label, so a compiler can warn of an enumerator without a case; a value
// outside the enumeration falls out of the switch and counts as Passive.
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

namespace tarvuno::app {

// The startup hook holds `config` and `runtime` by reference, so both must stay alive and in place
// until the event loop has ended.
Result<void> run_application(const Config& config, std::vector<std::string> shell_args,
                             runtime::Runtime& runtime) {
  auto bridge = TRY(bridge::Bridge::create(
      bridge::BridgeSettings{
          .app_url = config.frontend_url,
          .remote_access = config.remote_access,
          .page = {.os_name = std::string(build_target()),
                   .asset_scheme = config.security.http_scheme ? "http" : "https",
                   .global_api = config.global_api,
                   .freeze_prototype = config.security.freeze_prototype},
          .on_page_load = {}},
      runtime));
  bridge->add_module(std::make_unique<bridge::AppModule>(
      bridge::AppInfo{.name = config.product_name, .version = config.version.to_string()}));
  bridge->add_module(std::make_unique<bridge::DialogModule>(config.product_name));
  bridge->add_module(std::make_unique<bridge::NotificationModule>(
      bridge::NotificationSettings{.app_name = config.product_name,
                                   .identifier = config.identifier,
                                   .icon_rgba = config.window_icon,
                                   .icon_size = app::kWindowIconSize,
                                   .build_output_folder = std::string(app::kBuildOutputFolder)}));
  bridge->add_module(std::make_unique<bridge::ShellModule>(
      bridge::ShellSettings{.external_programs = config.external_programs, .scope = config.shell}));
  bridge->add_module(std::make_unique<bridge::WindowModule>(config.frontend_url));

  auto host = host::WindowHost::create(
      host::HostSettings{.profile_folder = config.profile_folder,
                         .default_browser_args = config.default_browser_args,
                         .icon_rgba = config.window_icon,
                         .icon_size = app::kWindowIconSize},
      host::make_platform());
  bridge->attach(host);
  auto startup = std::make_shared<app::StartupSequence>(*host, config, runtime);
  // The bridge and the startup sequence are captured by value, so the hook keeps its own hold on
  // them. `shell_args` is moved into the hook and must not be read in this function afterwards.
  // The host arrives as a parameter, which hides the outer variable of the same name.
  host->set_startup_hook([&config, &runtime, bridge, startup, shell_args = std::move(shell_args)](
                             host::WindowHost& host) -> Result<void> {
    // An error leaves the hook here, so no update check starts after a startup that failed to
    // begin.
    TRY(startup->begin(host));
    const updater::UpdaterSettings settings = updater_settings(config);
    updater::start_update_checking(settings, std::make_shared<app::UpdateHost>(host, bridge),
                                   updater::make_platform_installer(settings, shell_args), runtime);
    return {};
  });
  host->add_window_event_listener(app::exit_confirmation_hook(config, runtime));
  host->add_plugin(app::single_instance_plugin(config, bridge));

  // Resolved before run(), so a window address that is not valid ends the function with an error
  // and the event loop is never entered.
  auto windows = TRY(configured_windows(config));
  return host->run(std::move(windows));
}

}  // namespace tarvuno::app
