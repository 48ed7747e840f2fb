// Round trips of a trivial bridge call from a real page against a bare post answered by a bare
// script evaluation, in one run of the real window host with the real bridge attached. The
// page (page.html, served here on loopback) does the timing and posts its samples back.
// Usage: bench_bridge_roundtrip WARMUP ROUNDS
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bridge/modules/app_module.hpp"
#include "bridge_page_run.hpp"
#include "core/json_decode.hpp"
#include "host/window_host.hpp"
#include "samples.hpp"

extern const std::string_view bench_bridge_roundtrip_page;

namespace {

using namespace tarvuno;

constexpr std::string_view kFloorMessage = "__floor__";
constexpr std::string_view kSamplesPrefix = "__samples__";
// Round trips take a few hundred microseconds; a clock in whole milliseconds cannot time them.
constexpr double kCoarsestClockStepMs = 0.05;

// The page reports milliseconds; the lines here are in microseconds.
bench::Summary summary_us(const json::Json& milliseconds) {
  std::vector<double> samples;
  for (const auto& sample : milliseconds) samples.push_back(sample.get<double>() * 1000);
  return bench::summarize(std::move(samples));
}

// Prints the figures, the ratio line last; false when the page's clock was too coarse.
bool report(const std::string& text) {
  const json::Json samples = json::Json::parse(text);
  const double clock_step = samples.at("clockStep").get<double>();
  if (clock_step > kCoarsestClockStepMs) {
    std::fprintf(stderr, "bridge_roundtrip: the page's clock steps by %.3f ms, too coarse\n",
                 clock_step);
    return false;
  }
  const bench::Summary floor = summary_us(samples.at("floor"));
  const bench::Summary ours = summary_us(samples.at("ours"));
  const bench::Summary emit = summary_us(samples.at("emit"));
  std::printf("bridge_roundtrip: %zu round trips each, microseconds (page clock step %.0f)\n",
              samples.at("ours").size(), clock_step * 1000);
  std::printf("floor (bare post, bare eval):        median %.1f, p99 %.1f\n", floor.median,
              floor.p99);
  std::printf("ours (__HOST__.app.getVersion()):    median %.1f, p99 %.1f (p99 ratio %.3f)\n",
              ours.median, ours.p99, ours.p99 / floor.p99);
  std::printf("Event emit (no listener, one reply): median %.1f, p99 %.1f\n", emit.median,
              emit.p99);
  std::printf("bridge_roundtrip: ratio %.3f (ours %.1f, floor %.1f)\n", ours.median / floor.median,
              ours.median, floor.median);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_bridge_roundtrip WARMUP ROUNDS\n", stderr);
    return 2;
  }
  const int warmup = std::atoi(argv[1]);
  const int rounds = std::atoi(argv[2]);
  if (warmup < 0 || rounds < 1) {
    std::fputs("bench_bridge_roundtrip: WARMUP must be >= 0 and ROUNDS >= 1\n", stderr);
    return 2;
  }
  std::vector<std::unique_ptr<bridge::Module>> modules;
  modules.push_back(std::make_unique<bridge::AppModule>(
      bridge::AppInfo{.name = "bridge-roundtrip", .version = "1.0.1"}));
  // The floor's text and the samples are answered here; everything else goes to the bridge.
  bool reported = false;
  const auto answer = [&reported](host::Window& window, const std::string& text) {
    if (text == kFloorMessage) {
      (void)window.eval("__floor_reply()");
    } else if (text.starts_with(kSamplesPrefix)) {
      reported = report(text.substr(kSamplesPrefix.size()));
      window.host().exit();
    } else {
      return false;
    }
    return true;
  };
  const bool ran = bench::run_bridge_page(
      {.name = "bridge-roundtrip",
       .html = bench_bridge_roundtrip_page,
       // A cross-origin isolated page gets a clock in tens of microseconds, not whole milliseconds.
       .headers = {{"Cross-Origin-Opener-Policy", "same-origin"},
                   {"Cross-Origin-Embedder-Policy", "require-corp"}},
       .query = "?warmup=" + std::to_string(warmup) + "&rounds=" + std::to_string(rounds)},
      std::move(modules), answer);
  return ran && reported ? 0 : 1;
}
