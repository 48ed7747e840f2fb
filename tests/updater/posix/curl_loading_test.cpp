// libcurl is loaded by the first client, not at start: a check works with it loaded late, and one
// that cannot load it ends with an update error.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/loopback_server.hpp"
#include "updater/check.hpp"
#include "updater/curl_http_client.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

TEST(CurlLoading, ALibraryThatCannotBeLoadedIsAnUpdateErrorAndTheNextCheckLoadsTheRealOne) {
  testing::LoopbackServer server;
  std::atomic<int> requests = 0;
  server.routes().Get("/release", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content(R"({"version": "v1.0.2", "url": "https://downloads.example.com/a.msi",
        "signature": "c2ln"})",
                         "application/json");
  });
  const CheckRequest request{.endpoints = {server.url("/release")},
                             .current_version = *Version::parse("1.0.1"),
                             .target = "linux",
                             .arch = "x86_64"};
  // A file that is not there, and a library without libcurl's functions.
  for (const char* library : {"libtarvuno-no-such-curl.so.4", "libc.so.6"}) {
    const auto update = check_for_update(
        request, curl_client_factory({.ca_file = {}, .proxy = {}, .library = library}));
    ASSERT_FALSE(update) << library;
    EXPECT_TRUE(update.error().is(UpdateErrorKind::HostApi)) << update.error().message;
    EXPECT_TRUE(update.error().message.starts_with(
        std::string("Host API error: failed to load the HTTP client (") + library + "): "))
        << update.error().message;
  }
  EXPECT_EQ(requests, 0);
  const auto update = check_for_update(request, curl_client_factory());
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_TRUE(update->should_update);
  EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace tarvuno::updater
