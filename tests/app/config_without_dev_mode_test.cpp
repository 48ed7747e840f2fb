// The configuration as a build without the dev mode (the release presets) makes it.
#include <gtest/gtest.h>

#include "app/config.hpp"
#include "scoped_environment.hpp"

namespace tarvuno::app {
namespace {

using testing::ScopedEnvironment;

TEST(ConfigWithoutDevMode, TheDevModesVariablesAreIgnored) {
  for (const char* url : {"http://127.0.0.1:5173/", "localhost:5173"}) {
    SCOPED_TRACE(url);
    const ScopedEnvironment environment{{"TARVUNO_DEV_URL", url}, {"TARVUNO_DEV_NO_BACKEND", "1"}};
    const auto config = build_config();
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_EQ(config->frontend_url.href(), "http://localhost:9990/");
    EXPECT_EQ(config->backend_url.href(), "http://localhost:9990/");
    EXPECT_TRUE(config->start_backend);
    EXPECT_FALSE(config->log_page_console);
  }
}

}  // namespace
}  // namespace tarvuno::app
