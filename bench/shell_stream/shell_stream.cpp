// Ours of shell_stream: the real window host, bridge and Shell module; the page (page.html,
// served here on loopback) runs the child beside this program through the shell namespace and
// times each run until its callback has seen the last line.
// Usage: shell_stream LINES WARMUP ROUNDS
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/modules/shell_module.hpp"
#include "bridge_page_run.hpp"
#include "host/window_host.hpp"

extern const std::string_view bench_shell_stream_page;

namespace {

using namespace tarvuno;

constexpr std::string_view kSamplesPrefix = "__samples__";
constexpr std::string_view kFailedPrefix = "__failed__";
constexpr std::string_view kChild = "shell_stream_child";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: shell_stream LINES WARMUP ROUNDS\n", stderr);
    return 2;
  }
  std::vector<std::unique_ptr<bridge::Module>> modules;
  modules.push_back(std::make_unique<bridge::ShellModule>(bridge::ShellSettings{
      .external_programs = {std::string(kChild)},
      .scope = {.open = std::nullopt,
                .programs = {{.name = std::string(kChild),
                              .command = "",
                              .slots = std::nullopt,
                              .sidecar = true}}},
  }));
  // The samples are printed here; everything else goes to the bridge.
  bool reported = false;
  const auto answer = [&reported](host::Window& window, const std::string& text) {
    if (text.starts_with(kSamplesPrefix)) {
      std::printf("%s\n", text.substr(kSamplesPrefix.size()).c_str());
      std::fflush(stdout);
      reported = true;
    } else if (text.starts_with(kFailedPrefix)) {
      std::fprintf(stderr, "shell_stream: %s\n", text.c_str());
    } else {
      return false;
    }
    window.host().exit();
    return true;
  };
  const bool ran = bench::run_bridge_page(
      {.name = "shell-stream",
       .html = bench_shell_stream_page,
       .headers = {},
       .query = std::string("?lines=") + argv[1] + "&warmup=" + argv[2] + "&rounds=" + argv[3]},
      std::move(modules), answer);
  return ran && reported ? 0 : 1;
}
