/*
 * Frames the shell's run: errors from the configuration or the run become a line on standard error
 * and exit code 1, and the process then ends through the runner. It also builds the
 * single-instance plugin, whose callback prints a hand-off before passing it to the pages.
 */
#include "app/launch.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "process/runner.hpp"
#include "single_instance/handoff_line.hpp"

namespace tarvuno::app {
namespace {

int report_failure(const char* what, const Error& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.message.c_str());
  std::fflush(stderr);
  return 1;
}

// Returns instead of exiting, so that both failures and the normal end leave through the one call
// in `launch` that kills the children.
int exit_code(const ShellRun& run) {
  const auto config = build_config();
  if (!config) return report_failure("invalid application configuration", config.error());
  const auto ran = run(*config);
  if (!ran) return report_failure("error while running the application", ran.error());
  return 0;
}

}  // namespace

void launch(const ShellRun& run) {
  const int code = exit_code(run);
  // Tasks may still be at work: nothing they hold is released under them.
  process::kill_all_and_exit(code);
}

std::shared_ptr<single_instance::SingleInstancePlugin> single_instance_plugin(
    const Config& config, std::shared_ptr<bridge::Bridge> bridge) {
  // The product name is copied and the bridge shared, so the callback does not depend on `config`
  // or on the caller's pointer staying alive.
  auto on_handoff = [product = config.product_name, bridge](std::vector<std::string> args,
                                                            std::string cwd) {
    std::fputs(single_instance::format_handoff_line(product, args, cwd).c_str(), stdout);
    std::fflush(stdout);
    // Without a bridge there are no pages to tell, and the printed line is the whole effect.
    if (!bridge) return;
    if (auto sent = bridge->events().emit_to_all(single_instance::kHandoffEvent,
                                                 single_instance::handoff_payload(args, cwd));
        !sent) {
      std::fprintf(stderr, "single-instance: %s\n", sent.error().message.c_str());
    }
  };
  return std::make_shared<single_instance::SingleInstancePlugin>(
      config.identifier, config.product_name, std::move(on_handoff));
}

}  // namespace tarvuno::app
