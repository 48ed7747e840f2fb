/*
 * Runs the update check against local HTTP servers through the platform's real client. The order
 * of the endpoint list is the main subject: an unreachable address or a failure status passes the
 * check on to the next endpoint, while some answers end it at once. Tests prove the difference by
 * placing a good endpoint last and looking at how many requests it received. The remaining tests
 * cover how a release document is read, how large it may be and how much of it an error text may
 * quote.
 */
#include "updater/check.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "support/loopback_server.hpp"
#include "support/socket_server.hpp"
#include "text/encoding.hpp"
#include "updater/http_client.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using testing::LoopbackServer;
using testing::unreachable_url;

// The flat form of a release document, with one url and signature at the top level. The leading
// "v" of the version and the fraction and offset of the date are there on purpose, since the first
// test checks how each is read.
const std::string kRelease = R"({"version": "v1.0.2", "notes": "Faster invoices",
    "pub_date": "2026-12-20T10:11:12.5+01:00",
    "url": "https://downloads.example.com/Tarvuno_1.0.2.msi", "signature": "c2ln"})";

// One endpoint with a fixed answer that counts and records the requests it gets.
class Endpoint {
 public:
  // The handler keeps its own copies of the answer and reaches the counters through this. The
  // query string plays no part in matching the route, so the filled-in placeholders still arrive
  // at "/release".
  Endpoint(int status, std::string body, std::string content_type = "application/json") {
    server_.routes().Get("/release",
                         [=, this](const httplib::Request& request, httplib::Response& response) {
                           {
                             // The handler runs on a server thread while the test thread may call
                             // last(), so the stored request is guarded. The counter is atomic and
                             // stays outside the lock.
                             std::lock_guard lock(mutex_);
                             last_ = request;
                           }
                           ++requests_;
                           response.status = status;
                           // An empty body sets no content at all, so a 204 answer carries no
                           // content type either.
                           if (!body.empty()) response.set_content(body, content_type);
                         });
  }

  // Returns a template, not a finished address: the three placeholders are left for the check to
  // fill in.
  std::string url() const {
    return server_.url("/release?target={{target}}&arch={{arch}}&version={{current_version}}");
  }
  int requests() const { return requests_; }
  // Returns a copy made under the lock, so the caller can examine it while the server goes on.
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

// Target and architecture are fixed, so the results don't depend on the machine running the tests.
// The current version must parse, because it is dereferenced without a check.
Result<UpdateDescription> check(std::vector<std::string> endpoints, const char* current = "1.0.1") {
  return check_for_update(CheckRequest{.endpoints = std::move(endpoints),
                                       .current_version = *Version::parse(current),
                                       .target = "linux",
                                       .arch = "x86_64"},
                          platform_client_factory());
}

// A failed ASSERT returns only from this helper, not from the calling test, so the checks after
// the call still run.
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
  // The time keeps the offset it was published with and isn't converted to UTC; the offset is
  // printed with seconds.
  EXPECT_EQ(update->date->to_display_text(), "2026-12-20 10:11:12.5 +01:00:00");
  EXPECT_EQ(update->download_url.href(), "https://downloads.example.com/Tarvuno_1.0.2.msi");
  EXPECT_EQ(update->signature, "c2ln");
  EXPECT_FALSE(update->with_elevated_task);

  const httplib::Request request = good.last();
  // Shows the placeholders as the server received them, after substitution.
  EXPECT_EQ(request.target, "/release?target=linux&arch=x86_64&version=1.0.1");
  EXPECT_EQ(request.get_header_value("accept"), "application/json");
  EXPECT_EQ(request.get_header_value("user-agent"), "host/updater");
}

// A 204 is a definite answer, not a failure, so the check ends with the UpToDate kind and the good
// endpoint is never asked.
TEST(Check, NoContentEndsTheCheckAsUpToDate) {
  Endpoint empty(204, "");
  Endpoint good(200, kRelease);
  expect_error(check({empty.url(), good.url()}), UpdateErrorKind::UpToDate, "No updates available");
  EXPECT_EQ(good.requests(), 0);
}

// A success status with an unreadable body also ends the check, unlike a failure status, which
// moves on to the next endpoint.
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

// The document is valid JSON but has no url. That error is held back while later endpoints are
// tried: it is returned if they give nothing, and dropped once one of them delivers a usable
// release.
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

// No endpoint delivers a document here, so there is no earlier error to return and the general one
// is used. The counts show that each server was asked exactly once, without a retry.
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
  // Without a scheme and host this isn't an absolute URL, even after its placeholder is filled.
  const auto update = check({"release?target={{target}}", good.url()});
  ASSERT_FALSE(update);
  EXPECT_TRUE(update.error().is(UpdateErrorKind::HostApi));
  EXPECT_TRUE(update.error().message.starts_with("Host API error: invalid URL"))
      << update.error().message;
  EXPECT_EQ(good.requests(), 0);
}

TEST(Check, AnEndlessReleaseDocumentStopsAtItsLimit) {
  LoopbackServer server;
  // The server may still be sending after the check has given up, until it is stopped: what it
  // sends is its own copy.
  const std::string block = R"({"version": "1.0.2", "notes": ")" + std::string(64 * 1024, 'n');
  server.routes().Get("/release", [block](const httplib::Request&, httplib::Response& response) {
    // The provider never calls done() and chunked encoding announces no length, so only the
    // client's limit can end the transfer. A block is 65,567 bytes long, which means the 64th one
    // crosses the 4,194,304 allowed.
    response.set_chunked_content_provider("application/json",
                                          [block](std::size_t, httplib::DataSink& sink) {
                                            // The result of write is passed on, so a closed
                                            // connection stops the provider.
                                            return sink.write(block.data(), block.size());
                                          });
  });
  Endpoint good(200, kRelease);
  expect_error(check({server.url("/release"), good.url()}), UpdateErrorKind::HostApi,
               "Host API error: the release document is larger than the limit of 4194304 bytes");
  EXPECT_EQ(good.requests(), 0);
}

// Whatever a server answers, the error text quotes a bounded part of it, as UTF-8.
TEST(Check, ErrorTextsQuoteLittleOfAHostileDocument) {
  // One MiB stays below the limit for release documents, so these bodies are read in full and fail
  // because of their content, not their size.
  const std::string long_text(1 << 20, 'a');
  struct Case {
    const char* name;
    std::string body;
    UpdateErrorKind kind;
    // Only both ends of the message are fixed, since the middle quotes the body. An empty ends
    // matches anything, so the long url row checks just its beginning.
    std::string starts, ends;
  };
  const Case cases[] = {
      {"Latin-1", "{\"version\": \"1.0.2\", \"notes\": \"caf\xE9 cr\xE8me\"}",
       UpdateErrorKind::HostApi, "Host API error: error decoding response body: ", "'"},
      {"long string with a bad byte", R"({"version": ")" + long_text + "\xFF\"}",
       UpdateErrorKind::HostApi, "Host API error: error decoding response body: ", "'"},
      {"deep nesting", std::string(100'000, '['), UpdateErrorKind::HostApi,
       "Host API error: error decoding response body: recursion limit exceeded", "column 129"},
      {"long platforms text", R"({"version": "1.0.2", "platforms": ")" + long_text + R"("})",
       UpdateErrorKind::Json, "JSON error: invalid type: string \"aaa", "expected a map"},
      {"long url", R"({"version": "1.0.2", "url": ")" + long_text + R"(", "signature": "s"})",
       UpdateErrorKind::Json, "JSON error: invalid URL `aaa", ""},
  };
  for (const Case& c : cases) {
    Endpoint hostile(200, c.body);
    const auto update = check({hostile.url()});
    ASSERT_FALSE(update) << c.name;
    const std::string& message = update.error().message;
    EXPECT_TRUE(update.error().is(c.kind)) << c.name << ": " << message;
    // Holds even where the body has bytes that aren't UTF-8, so a quoted part must be made valid
    // before it goes into the message.
    EXPECT_TRUE(text::is_utf8(message)) << c.name;
    EXPECT_LT(message.size(), 1024u) << c.name;
    EXPECT_TRUE(message.starts_with(c.starts)) << c.name << ": " << message;
    EXPECT_TRUE(message.ends_with(c.ends)) << c.name << ": " << message;
  }
}

TEST(Check, AnEmptyEndpointListCannotBeChecked) {
  expect_error(check({}), UpdateErrorKind::Builder,
               "Unable to prepare the updater: Unable to check update, `url` is required.");
}

// The platform key is the target and the architecture joined by a hyphen. It is looked up before
// the versions matter: 1.0.1 isn't newer than the current version, yet the missing entry is still
// an error.
TEST(Check, MissingPlatformFailsEvenWhenTheReleaseIsNotNewer) {
  Endpoint multi(200, R"({"version": "1.0.1", "platforms": {
      "windows-x86_64": {"url": "https://e.com/w.msi", "signature": "w"}}})");
  expect_error(check({multi.url()}), UpdateErrorKind::TargetNotFound,
               "the platform `linux-x86_64` was not found on the response `platforms` object");

  // With both forms present, the platform entry wins over the top-level url and signature.
  // Semantic versioning ignores build metadata when ordering versions, but here 1.0.1+2 counts as
  // newer than 1.0.1.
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

// An equal version is a successful result with should_update false, not the UpToDate error that a
// 204 produces.
TEST(Check, TheSameVersionIsNotNewer) {
  Endpoint same(200, R"({"version": "1.0.1", "url": "https://e.com/p", "signature": "s"})");
  const auto update = check({same.url()});
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_FALSE(update->should_update);
}

TEST(Check, FillsEveryPlaceholderAndLeavesOtherTemplatesUnchanged) {
  // The endpoint list can stay empty because the template is passed separately. The pre-release
  // part of the version must survive substitution, and a placeholder that occurs twice is filled
  // both times.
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
