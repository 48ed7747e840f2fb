#include "updater/check.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "support/loopback_server.hpp"
#include "updater/curl_http_client.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using testing::LoopbackServer;
using testing::unreachable_url;

const std::string kRelease = R"({"version": "v1.0.2", "notes": "Faster invoices",
    "pub_date": "2026-12-20T10:11:12.5+01:00",
    "url": "https://downloads.example.com/Tarvuno_1.0.2.msi", "signature": "c2ln"})";

// One endpoint with a fixed answer that counts and records the requests it gets.
class Endpoint {
 public:
  Endpoint(int status, std::string body, std::string content_type = "application/json") {
    server_.routes().Get("/release",
                         [=, this](const httplib::Request& request, httplib::Response& response) {
                           {
                             std::lock_guard lock(mutex_);
                             last_ = request;
                           }
                           ++requests_;
                           response.status = status;
                           if (!body.empty()) response.set_content(body, content_type);
                         });
  }

  std::string url() const {
    return server_.url("/release?target={{target}}&arch={{arch}}&version={{current_version}}");
  }
  int requests() const { return requests_; }
  httplib::Request last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  LoopbackServer server_;
  std::atomic<int> requests_ = 0;
  std::mutex mutex_;
  httplib::Request last_;
};

Result<UpdateDescription> check(std::vector<std::string> endpoints, const char* current = "1.0.1") {
  return check_for_update(CheckRequest{.endpoints = std::move(endpoints),
                                       .current_version = *Version::parse(current),
                                       .target = "linux",
                                       .arch = "x86_64"},
                          make_curl_http_client);
}

void expect_error(const Result<UpdateDescription>& result, UpdateErrorKind kind,
                  const std::string& message) {
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(kind)) << result.error().message;
  EXPECT_EQ(result.error().message, message);
}

TEST(Check, SkipsAnUnreachableEndpointAndUsesTheNextRelease) {
  Endpoint good(200, kRelease);
  const auto update = check({unreachable_url("/release"), good.url()});
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_TRUE(update->should_update);
  EXPECT_EQ(update->version.to_string(), "1.0.2");
  EXPECT_EQ(update->current_version.to_string(), "1.0.1");
  EXPECT_EQ(update->body, "Faster invoices");
  EXPECT_EQ(update->date->to_display_text(), "2026-12-20 10:11:12.5 +01:00:00");
  EXPECT_EQ(update->download_url.href(), "https://downloads.example.com/Tarvuno_1.0.2.msi");
  EXPECT_EQ(update->signature, "c2ln");
  EXPECT_FALSE(update->with_elevated_task);

  const httplib::Request request = good.last();
  EXPECT_EQ(request.target, "/release?target=linux&arch=x86_64&version=1.0.1");
  EXPECT_EQ(request.get_header_value("accept"), "application/json");
  EXPECT_EQ(request.get_header_value("user-agent"), "host/updater");
}

TEST(Check, NoContentEndsTheCheckAsUpToDate) {
  Endpoint empty(204, "");
  Endpoint good(200, kRelease);
  expect_error(check({empty.url(), good.url()}), UpdateErrorKind::UpToDate, "No updates available");
  EXPECT_EQ(good.requests(), 0);
}

TEST(Check, ABodyThatIsNotJsonStopsAtOnce) {
  Endpoint html(200, "<html>maintenance</html>", "text/html");
  Endpoint good(200, kRelease);
  const auto update = check({html.url(), good.url()});
  ASSERT_FALSE(update);
  EXPECT_TRUE(update.error().is(UpdateErrorKind::HostApi));
  EXPECT_TRUE(update.error().message.starts_with("Host API error: error decoding response body"))
      << update.error().message;
  EXPECT_EQ(good.requests(), 0);
}

TEST(Check, ABadDocumentIsReportedOnlyWhenNoLaterEndpointAnswers) {
  Endpoint without_url(200, R"({"version": "1.0.2", "signature": "s"})");
  expect_error(check({without_url.url(), unreachable_url("/release")}), UpdateErrorKind::Json,
               "JSON error: the `url` field was not set on the updater response");

  Endpoint failing(500, "oops");
  Endpoint good(200, kRelease);
  const auto update = check({without_url.url(), failing.url(), good.url()});
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_EQ(update->version.to_string(), "1.0.2");
}

TEST(Check, NoDocumentAtAllIsReleaseNotFound) {
  Endpoint missing(404, "not here");
  Endpoint failing(503, "");
  expect_error(check({missing.url(), unreachable_url("/x"), failing.url()}),
               UpdateErrorKind::ReleaseNotFound,
               "Could not fetch a valid release JSON from the remote");
  EXPECT_EQ(missing.requests(), 1);
  EXPECT_EQ(failing.requests(), 1);
}

TEST(Check, ABadAddressStopsBeforeLaterEndpoints) {
  Endpoint good(200, kRelease);
  const auto update = check({"release?target={{target}}", good.url()});
  ASSERT_FALSE(update);
  EXPECT_TRUE(update.error().is(UpdateErrorKind::HostApi));
  EXPECT_TRUE(update.error().message.starts_with("Host API error: invalid URL"))
      << update.error().message;
  EXPECT_EQ(good.requests(), 0);
}

TEST(Check, AnEmptyEndpointListCannotBeChecked) {
  expect_error(check({}), UpdateErrorKind::Builder,
               "Unable to prepare the updater: Unable to check update, `url` is required.");
}

TEST(Check, MissingPlatformFailsEvenWhenTheReleaseIsNotNewer) {
  Endpoint multi(200, R"({"version": "1.0.1", "platforms": {
      "windows-x86_64": {"url": "https://e.com/w.msi", "signature": "w"}}})");
  expect_error(check({multi.url()}), UpdateErrorKind::TargetNotFound,
               "the platform `linux-x86_64` was not found on the response `platforms` object");

  Endpoint ours(200, R"({"version": "1.0.1+2", "url": "https://e.com/top", "signature": "t",
      "platforms": {"linux-x86_64": {"url": "https://e.com/l", "signature": "l",
                                     "with_elevated_task": true}}})");
  const auto update = check({ours.url()});
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_TRUE(update->should_update);  // build metadata counts
  EXPECT_EQ(update->download_url.href(), "https://e.com/l");
  EXPECT_EQ(update->signature, "l");
  EXPECT_TRUE(update->with_elevated_task);
}

TEST(Check, TheSameVersionIsNotNewer) {
  Endpoint same(200, R"({"version": "1.0.1", "url": "https://e.com/p", "signature": "s"})");
  const auto update = check({same.url()});
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_FALSE(update->should_update);
}

TEST(Check, FillsEveryPlaceholderAndLeavesOtherTemplatesUnchanged) {
  const CheckRequest request{.endpoints = {},
                             .current_version = *Version::parse("1.0.1-rc.1"),
                             .target = "windows",
                             .arch = "x86_64"};
  EXPECT_EQ(
      fill_endpoint("https://e.com/{{target}}/{{arch}}/{{target}}?v={{current_version}}", request),
      "https://e.com/windows/x86_64/windows?v=1.0.1-rc.1");
  EXPECT_EQ(fill_endpoint("https://e.com/latest.json", request), "https://e.com/latest.json");
}

}  // namespace
}  // namespace tarvuno::updater
