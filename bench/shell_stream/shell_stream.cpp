// Ours of shell_stream: the real window host, bridge and Shell module; the page (page.html,
// served here on loopback) runs the child beside this program through the shell namespace and
// times each run until its callback has seen the last line.
// Usage: shell_stream LINES WARMUP ROUNDS
#include <httplib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bridge/bridge.hpp"
#include "bridge/modules/shell_module.hpp"
#include "host/window.hpp"
#include "host/window_host.hpp"

extern const std::string_view bench_shell_stream_page;

namespace {

using namespace tarvuno;

constexpr std::string_view kSamplesPrefix = "__samples__";
constexpr std::string_view kFailedPrefix = "__failed__";
constexpr std::string_view kChild = "shell_stream_child";

// The samples are printed here; everything else goes to the bridge.
class BenchPages final : public host::PageHandler {
 public:
  BenchPages(std::shared_ptr<bridge::Bridge> bridge, bool& reported)
      : bridge_(std::move(bridge)), reported_(reported) {}

  void prepare_window(host::WindowSpec& spec, const std::vector<std::string>& labels) override {
    bridge_->prepare_window(spec, labels);
  }
  void window_created(host::Window& window) override { bridge_->window_created(window); }
  void handle_message(host::Window& window, std::string text) override {
    if (text.starts_with(kSamplesPrefix)) {
      std::printf("%s\n", text.substr(kSamplesPrefix.size()).c_str());
      std::fflush(stdout);
      reported_ = true;
      window.host().exit();
    } else if (text.starts_with(kFailedPrefix)) {
      std::fprintf(stderr, "shell_stream: %s\n", text.c_str());
      window.host().exit();
    } else {
      bridge_->handle_message(window, std::move(text));
    }
  }
  void handle_window_event(host::Window& window, const host::WindowEvent& event,
                           host::WindowEventControl& control) override {
    bridge_->handle_window_event(window, event, control);
  }

 private:
  std::shared_ptr<bridge::Bridge> bridge_;
  bool& reported_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: shell_stream LINES WARMUP ROUNDS\n", stderr);
    return 2;
  }

  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(bench_shell_stream_page), "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::fputs("shell_stream: cannot bind a loopback port\n", stderr);
    return 1;
  }
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  auto host = host::WindowHost::create(
      host::HostSettings{.profile_folder = "tarvuno-shell-stream", .default_browser_args = ""},
      host::make_platform());
  auto bridge = bridge::Bridge::create(bridge::BridgeSettings{
      .app_url = *Url::parse(origin + "/"),
      .remote_access = {},
      .page = {.os_name = "linux", .asset_scheme = "https"},
      .on_page_load = {},
  });
  if (!bridge) {
    std::fprintf(stderr, "%s\n", bridge.error().message.c_str());
    return 1;
  }
  (*bridge)->add_module(std::make_unique<bridge::ShellModule>(bridge::ShellSettings{
      .external_programs = {std::string(kChild)},
      .scope = {.open = std::nullopt,
                .programs = {{.name = std::string(kChild),
                              .command = "",
                              .slots = std::nullopt,
                              .sidecar = true}}},
  }));
  (*bridge)->attach(host);
  bool reported = false;
  auto pages = std::make_shared<BenchPages>(*bridge, reported);
  host->set_page_handler(pages);

  host::WindowSpec spec;
  spec.config.label = "main";
  spec.config.title = "shell-stream";
  spec.config.width = 400;
  spec.config.height = 300;
  spec.url = origin + "/?lines=" + argv[1] + "&warmup=" + argv[2] + "&rounds=" + argv[3];
  auto ran = host->run({std::move(spec)});
  server.stop();
  serving.join();
  if (!ran) {
    std::fprintf(stderr, "running the host failed: %s\n", ran.error().message.c_str());
    return 1;
  }
  return reported ? 0 : 1;
}
