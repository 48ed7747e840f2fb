/*
 * Serves a page over loopback HTTP from a second thread while the window host runs its loop on the
 * calling thread. Messages from the page go to the caller's answer function first, and the bridge
 * sees those it declines; window preparation, creation and events go straight to the bridge. Once
 * the serving thread has started, both the early return and the normal path stop and join it.
 */
#include "bridge_page_run.hpp"

#include <httplib.h>

#include <cstdio>
#include <thread>

#include "bridge/bridge.hpp"
#include "host/window_host.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::bench {
namespace {

class AnsweringPages final : public host::PageHandler {
 public:
  AnsweringPages(std::shared_ptr<bridge::Bridge> bridge, PageAnswer answer)
      : bridge_(std::move(bridge)), answer_(std::move(answer)) {}

  void prepare_window(host::WindowSpec& spec, const std::vector<std::string>& labels) override {
    bridge_->prepare_window(spec, labels);
  }
  void window_created(host::Window& window) override { bridge_->window_created(window); }
  void handle_message(host::Window& window, std::string text) override {
    // The answer only borrows the text, so it is still whole when a false result moves it on to
    // the bridge.
    if (!answer_(window, text)) bridge_->handle_message(window, std::move(text));
  }
  void handle_window_event(host::Window& window, const host::WindowEvent& event,
                           host::WindowEventControl& control) override {
    bridge_->handle_window_event(window, event, control);
  }

 private:
  std::shared_ptr<bridge::Bridge> bridge_;
  PageAnswer answer_;
};

}  // namespace

bool run_bridge_page(const BridgePage& page, std::vector<std::unique_ptr<bridge::Module>> modules,
                     PageAnswer answer) {
  httplib::Server server;
  // The handler refers to the caller's page instead of copying it, which holds because the server
  // stops before this function returns.
  server.Get("/", [&page](const httplib::Request&, httplib::Response& response) {
    for (const auto& [name, value] : page.headers) response.set_header(name, value);
    response.set_content(std::string(page.html), "text/html; charset=utf-8");
  });
  // Binding comes before the thread starts, so the port is known for the origin below and a
  // failure can return with nothing to join.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::fprintf(stderr, "%s: cannot bind a loopback port\n", page.name.c_str());
    return false;
  }
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  // Every way out from here on must call this: destroying a thread that is still joinable
  // terminates the program.
  const auto stop_serving = [&] {
    server.stop();
    serving.join();
  };

  auto host = host::WindowHost::create(
      host::HostSettings{.profile_folder = "tarvuno-" + page.name, .default_browser_args = ""},
      host::make_platform());
  runtime::Runtime runtime;
  auto bridge = bridge::Bridge::create(
      bridge::BridgeSettings{
          .app_url = *Url::parse(origin + "/"),
          .remote_access = {},
          .page = {.os_name = "linux", .asset_scheme = "https"},
          .on_page_load = {},
      },
      runtime);
  if (!bridge) {
    std::fprintf(stderr, "%s: %s\n", page.name.c_str(), bridge.error().message.c_str());
    stop_serving();
    return false;
  }
  for (auto& module : modules) (*bridge)->add_module(std::move(module));
  (*bridge)->attach(host);
  // The host holds its page handler weakly.
  const auto pages = std::make_shared<AnsweringPages>(*bridge, std::move(answer));
  host->set_page_handler(pages);

  host::WindowSpec spec;
  spec.config.label = "main";
  spec.config.title = page.name;
  spec.config.width = 400;
  spec.config.height = 300;
  spec.url = origin + "/" + page.query;
  const auto ran = host->run({std::move(spec)});
  stop_serving();
  if (!ran) {
    std::fprintf(stderr, "running the host failed: %s\n", ran.error().message.c_str());
    return false;
  }
  return true;
}

}  // namespace tarvuno::bench
