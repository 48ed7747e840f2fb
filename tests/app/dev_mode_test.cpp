/*
 * Exercises the two dev-mode variables at two levels: as plain values given to read_dev_mode, then
 * through the process environment and build_config. In the second group a ScopedEnvironment must
 * be in place before build_config runs, and it puts the earlier values back when the test ends.
 * The checks follow the values into the frontend and backend URLs, the choice to start a backend
 * and the logging of page consoles.
 */
#include "app/dev_mode.hpp"

#include <gtest/gtest.h>

#include "scoped_environment.hpp"

namespace tarvuno::app {
namespace {

using testing::ScopedEnvironment;

TEST(DevMode, ReadsTheVariablesAndRefusesWhatItCannotUse) {
  // `std::nullopt` stands for a variable that is not set, which is distinct from one set to an
  // empty string. An empty `error` means the values must be accepted.
  struct Case {
    std::optional<std::string_view> url = std::nullopt, no_backend = std::nullopt;
    std::optional<std::string> dev_url = std::nullopt;  // the URL read, when the values are taken
    bool no_backend_read = false;
    std::string error = {};  // what a refusal says, when they are not
  };
  // Unset and empty URLs both count as not given, and an empty or `0` no_backend reads as false.
  // `localhost:5173` is refused because URL syntax takes `localhost` as its scheme, not as a host.
  const Case cases[] = {
      {.url = std::nullopt, .no_backend = std::nullopt},
      {.url = "", .no_backend = "0"},
      {.url = "http://localhost:5173",
       .no_backend = std::nullopt,
       .dev_url = "http://localhost:5173/"},
      {.url = "https://127.0.0.1:8443/app/",
       .no_backend = "1",
       .dev_url = "https://127.0.0.1:8443/app/",
       .no_backend_read = true},
      {.url = "http://[::1]:5173/", .no_backend = "", .dev_url = "http://[::1]:5173/"},
      {.url = "localhost:5173",
       .no_backend = std::nullopt,
       .error = "TARVUNO_DEV_URL must be an http or https URL with a host, not `localhost:5173`"},
      {.url = "file:///home/dev/index.html",
       .no_backend = std::nullopt,
       .error = "TARVUNO_DEV_URL must be an http or https URL with a host, not "
                "`file:///home/dev/index.html`"},
      {.url = "javascript:alert(1)",
       .no_backend = std::nullopt,
       .error = "TARVUNO_DEV_URL must be an http or https URL with a host, not "
                "`javascript:alert(1)`"},
      {.url = "http://localhost:5173/",
       .no_backend = "yes",
       .error = "TARVUNO_DEV_NO_BACKEND must be 1 or 0, not `yes`"},
      {.url = std::nullopt,
       .no_backend = "1",
       .error = "TARVUNO_DEV_NO_BACKEND=1 needs TARVUNO_DEV_URL: without a backend the pages "
                "come from a dev server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url.value_or("(unset)")) + " / " +
                 std::string(c.no_backend.value_or("(unset)")));
    const auto read = read_dev_mode(c.url, c.no_backend);
    if (!c.error.empty()) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->url ? std::optional(read->url->href()) : std::nullopt, c.dev_url);
    EXPECT_EQ(read->no_backend, c.no_backend_read);
  }
}

TEST(DevMode, TheDevServerBecomesTheLocalOriginAndTheBackendStaysWhereItServes) {
  const ScopedEnvironment environment{{"TARVUNO_DEV_URL", "http://127.0.0.1:5173/"},
                                      {"TARVUNO_DEV_NO_BACKEND", "1"}};
  const auto config = build_config();
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->frontend_url.href(), "http://127.0.0.1:5173/");
  // The backend's address does not follow the dev server, even when no backend is to be started.
  EXPECT_EQ(config->backend_url.href(), "http://localhost:9990/");
  EXPECT_FALSE(config->start_backend);
  EXPECT_TRUE(config->log_page_console);
  // Window paths resolve against the frontend URL, so they move to the dev server with it.
  EXPECT_EQ(resolve_window_url(*config, host::WindowUrl::app("index.html"))->href(),
            "http://127.0.0.1:5173/");
  EXPECT_EQ(resolve_window_url(*config, host::WindowUrl::app("invoice.html"))->href(),
            "http://127.0.0.1:5173/invoice.html");
}

TEST(DevMode, WithoutTheVariablesOnlyThePageConsolesAreLogged) {
  // Setting both to empty hides values the surrounding environment may hold, and empty reads the
  // same as unset.
  const ScopedEnvironment environment{{"TARVUNO_DEV_URL", ""}, {"TARVUNO_DEV_NO_BACKEND", ""}};
  const auto config = build_config();
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->frontend_url.href(), "http://localhost:9990/");
  EXPECT_EQ(config->backend_url.href(), "http://localhost:9990/");
  EXPECT_TRUE(config->start_backend);
  EXPECT_TRUE(config->log_page_console);
}

TEST(DevMode, AValueItCannotUseFailsTheConfigurationNamingIt) {
  const ScopedEnvironment environment{{"TARVUNO_DEV_URL", "localhost:5173"}};
  const auto config = build_config();
  ASSERT_FALSE(config);
  // build_config puts `invalid dev mode: ` before the message that read_dev_mode gives for the
  // same value.
  EXPECT_EQ(config.error().message,
            "invalid dev mode: TARVUNO_DEV_URL must be an http or https URL with a host, not "
            "`localhost:5173`");
}

}  // namespace
}  // namespace tarvuno::app
