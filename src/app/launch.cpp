#include "app/launch.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "core/log.hpp"
#include "core/log_file.hpp"
#include "process/runner.hpp"
#include "single_instance/handoff_line.hpp"

namespace tarvuno::app {
namespace {

int report_failure(const char* what, const Error& error) {
  log::report(log::Level::Error, std::string(what) + ": " + error.message);
  return 1;
}

// The log in the user's profile area, from the start of the launch.
void open_log(const Config& config) {
  if (const auto folder = log::profile_log_folder(config.identifier)) {
    log::open(log::Settings{.folder = *folder});
  }
  log::note(log::Level::Info, config.product_name + " " + config.version.to_string() + " starts");
}

int exit_code(const ShellRun& run) {
  const auto config = build_config();
  if (!config) return report_failure("invalid application configuration", config.error());
  open_log(*config);
  const auto ran = run(*config);
  if (!ran) return report_failure("error while running the application", ran.error());
  return 0;
}

}  // namespace

void launch(const ShellRun& run) {
  const int code = exit_code(run);
  log::note(log::Level::Info, "the shell ends with exit code " + std::to_string(code));
  // Tasks may still be at work: nothing they hold is released under them.
  process::kill_all_and_exit(code);
}

std::shared_ptr<single_instance::SingleInstancePlugin> single_instance_plugin(
    const Config& config, std::shared_ptr<bridge::Bridge> bridge) {
  auto on_handoff = [product = config.product_name, bridge](std::vector<std::string> args,
                                                            std::string cwd) {
    const std::string line = single_instance::format_handoff_line(product, args, cwd);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    log::note(log::Level::Info, "took a hand-off from a later launch: " +
                                    line.substr(0, line.find_last_not_of('\n') + 1));
    if (!bridge) return;
    if (auto sent = bridge->events().emit_to_all(single_instance::kHandoffEvent,
                                                 single_instance::handoff_payload(args, cwd));
        !sent) {
      log::report(log::Level::Warning, "single-instance: " + sent.error().message);
    }
  };
  return std::make_shared<single_instance::SingleInstancePlugin>(
      config.identifier, config.product_name, std::move(on_handoff));
}

}  // namespace tarvuno::app
