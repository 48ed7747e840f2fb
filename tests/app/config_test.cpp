/*
 * Checks the configuration that build_config makes and the addresses resolve_window_url derives
 * from it. The tests read one shared instance through config(), so none of them may depend on
 * changing it, and their order does not matter.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

namespace tarvuno::app {
namespace {

// Builds on the first call and keeps the result. A failed build throws out of the initializer, so
// the static stays unset, the calling test fails with the build's message and the next call tries
// again.
const Config& config() {
  static const Config built = [] {
    auto record = build_config();
    if (!record) throw std::runtime_error(record.error().message);
    return *record;
  }();
  return built;
}

TEST(Config, IdentityAndVersion) {
  EXPECT_EQ(config().product_name, "Tarvuno");
  EXPECT_EQ(config().identifier, "com.tarvuno");
  EXPECT_EQ(config().version.to_string(), "1.0.1");
  EXPECT_EQ(config().profile_folder, "com.tarvuno");
  EXPECT_EQ(config().default_browser_args.size(), 62u);
  EXPECT_EQ(config().window_icon.size(), 4096u);
}

TEST(Config, WindowsAreMainThenSplash) {
  const auto& windows = config().windows;
  ASSERT_EQ(windows.size(), 2u);
  const host::WindowConfig& main = windows[0];
  const host::WindowConfig& splash = windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Tarvuno");
  EXPECT_EQ(main.width, 10);
  EXPECT_EQ(main.height, 10);
  // The main window starts tiny and hidden with the splash on screen; the startup task later
  // shows, maximizes and decorates it.
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.center);
  EXPECT_EQ(splash.label, "splashscreen");
  EXPECT_EQ(splash.width, 600);
  EXPECT_EQ(splash.height, 400);
  EXPECT_TRUE(splash.visible);
  EXPECT_FALSE(splash.decorations);
  EXPECT_TRUE(splash.center);
  EXPECT_EQ(splash.url.kind, host::WindowUrl::Kind::External);
  EXPECT_TRUE(splash.url.value.ends_with("/splashscreen")) << splash.url.value;
}

TEST(Config, IndexStandsForTheBaseUrlAndOtherPathsJoinIt) {
  // `index.html` becomes the bare base URL, not `/index.html`; other relative paths are appended,
  // and an external URL passes through unchanged.
  EXPECT_EQ(resolve_window_url(config(), host::WindowUrl::app("index.html"))->href(),
            "http://localhost:9990/");
  EXPECT_EQ(resolve_window_url(config(), host::WindowUrl::app("rentals/today.html"))->href(),
            "http://localhost:9990/rentals/today.html");
  EXPECT_EQ(
      resolve_window_url(config(), host::WindowUrl::external("https://example.com/a"))->href(),
      "https://example.com/a");
}

TEST(Config, UpdateEndpointKeepsItsPlaceholders) {
  ASSERT_EQ(config().updates.endpoints.size(), 1u);
  EXPECT_TRUE(config().updates.endpoints[0].ends_with(
      "/release?target={{target}}&arch={{arch}}&version={{current_version}}"));
  EXPECT_TRUE(config().updates.active);
  EXPECT_TRUE(config().updates.dialog);
}

TEST(Config, ScopesAllowOnlyTheBackendAndTheOpenPattern) {
  const bridge::ShellScope& shell = config().shell;
  ASSERT_EQ(shell.programs.size(), 1u);
  EXPECT_EQ(shell.programs[0].name, "bin/tarvuno");
  EXPECT_TRUE(shell.programs[0].sidecar);
  ASSERT_TRUE(shell.programs[0].slots.has_value());
  EXPECT_TRUE(shell.programs[0].slots->empty());
  ASSERT_TRUE(shell.open.has_value());
  EXPECT_EQ(shell.open->source(), R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  // The pattern needs at least one character after `\w+`: here `\w+` takes `tarvuno` and `.+`
  // takes `.example`. A `file:` URL fits none of the three prefixes anchored at the start.
  EXPECT_TRUE(shell.open->search("https://tarvuno.example"));
  EXPECT_FALSE(shell.open->search("file:///etc/passwd"));
}

}  // namespace
}  // namespace tarvuno::app
