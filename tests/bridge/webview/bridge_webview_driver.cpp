// The bridge in real web views: two windows, `main` and `splashscreen`, on the host's own
// backend, with the application URL and both page addresses from the command line.
#include <cstdio>
#include <memory>

#include "bridge/bridge.hpp"
#include "host/window_host.hpp"
#include "runtime/runtime.hpp"

namespace {

// Stands in for the single-instance guard: a plugin of that name with no commands.
class SingleInstanceStandIn final : public tarvuno::host::Plugin {
 public:
  std::string_view name() const override { return "single-instance"; }
  tarvuno::Result<void> setup(tarvuno::host::WindowHost&) override { return {}; }
};

tarvuno::host::WindowSpec window(const char* label, const char* url) {
  tarvuno::host::WindowSpec spec;
  spec.config.label = label;
  spec.config.title = std::string("bridge-") + label;
  spec.config.width = 420;
  spec.config.height = 320;
  spec.url = url;
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvuno;
  if (argc != 4) {
    std::fputs("usage: bridge_webview_driver APP_URL MAIN_URL SPLASH_URL\n", stderr);
    return 2;
  }
  auto app_url = Url::parse(argv[1]);
  if (!app_url) return 2;
  auto host = host::WindowHost::create(
      host::HostSettings{.profile_folder = "tarvuno-bridge-test", .default_browser_args = ""},
      host::make_platform());
  host->add_plugin(std::make_shared<SingleInstanceStandIn>());
  runtime::Runtime runtime;
  auto bridge = bridge::Bridge::create(
      bridge::BridgeSettings{
          .app_url = *app_url,
          .remote_access = {},
          .page = {.os_name = "linux", .asset_scheme = "https"},
          .on_page_load = {},
      },
      runtime);
  if (!bridge) {
    std::fprintf(stderr, "%s\n", bridge.error().message.c_str());
    return 1;
  }
  (*bridge)->attach(host);
  auto ran = host->run({window("main", argv[2]), window("splashscreen", argv[3])});
  if (!ran) {
    std::fprintf(stderr, "running the host failed: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}
