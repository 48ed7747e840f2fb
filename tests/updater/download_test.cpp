#include "updater/download.hpp"

#include <gtest/gtest.h>

#include "support/loopback_server.hpp"
#include "updater/curl_http_client.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using testing::LoopbackServer;

std::string package_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

struct Progress {
  std::vector<std::size_t> chunks;
  std::vector<std::optional<std::uint64_t>> totals;
  int completions = 0;

  DownloadCallbacks callbacks() {
    return {.on_chunk =
                [this](std::size_t length, std::optional<std::uint64_t> total) {
                  chunks.push_back(length);
                  totals.push_back(total);
                },
            .on_complete = [this] { ++completions; }};
  }
  std::size_t received() const {
    std::size_t sum = 0;
    for (std::size_t chunk : chunks) sum += chunk;
    return sum;
  }
};

class Download : public ::testing::Test {
 protected:
  Result<std::vector<std::uint8_t>> fetch(const std::string& path,
                                          std::vector<HttpHeader> extra_headers = {}) {
    UpdateDescription update;
    update.download_url = *Url::parse(server_.url(path));
    update.extra_headers = std::move(extra_headers);
    return download_update(update, make_curl_http_client, progress_.callbacks());
  }

  LoopbackServer server_;
  Progress progress_;
};

TEST_F(Download, ReportsEveryChunkWithTheAnnouncedSize) {
  const std::string package = package_bytes(3 * 1024 * 1024 + 17);
  httplib::Headers seen;
  server_.routes().Get("/package",
                       [&](const httplib::Request& request, httplib::Response& response) {
                         seen = request.headers;
                         response.set_content(package, "application/octet-stream");
                       });
  const auto body = fetch("/package", {{"Accept", "text/plain"}, {"x-channel", "stable"}});
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(std::string(body->begin(), body->end()), package);
  EXPECT_GT(progress_.chunks.size(), 1u);
  EXPECT_EQ(progress_.received(), package.size());
  for (const auto& total : progress_.totals) EXPECT_EQ(total, package.size());
  EXPECT_EQ(progress_.completions, 1);

  EXPECT_EQ(seen.count("accept"), 1u);
  EXPECT_EQ(seen.find("accept")->second, "application/octet-stream");
  EXPECT_EQ(seen.find("user-agent")->second, "host/updater");
  EXPECT_EQ(seen.find("x-channel")->second, "stable");
}

TEST_F(Download, WithoutContentLengthEveryReportHasNoTotal) {
  const std::string package = package_bytes(200'000);
  server_.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset,
                                                                          httplib::DataSink& sink) {
      if (offset >= package.size()) {
        sink.done();
      } else {
        sink.write(package.data() + offset, std::min<std::size_t>(10'000, package.size() - offset));
      }
      return true;
    });
  });
  const auto body = fetch("/chunked");
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(body->size(), package.size());
  ASSERT_FALSE(progress_.totals.empty());
  for (const auto& total : progress_.totals) EXPECT_EQ(total, std::nullopt);
  EXPECT_EQ(progress_.received(), package.size());
}

TEST_F(Download, AFailureStatusIsANetworkErrorWithItsReason) {
  server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such package", "text/plain");
  });
  server_.routes().Get(
      "/odd", [](const httplib::Request&, httplib::Response& response) { response.status = 599; });
  const auto missing = fetch("/missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(UpdateErrorKind::Network));
  EXPECT_EQ(missing.error().message,
            "Network error: Download request failed with status: 404 Not Found");
  EXPECT_EQ(fetch("/odd").error().message,
            "Network error: Download request failed with status: 599 <unknown status code>");
  EXPECT_TRUE(progress_.chunks.empty());
  EXPECT_EQ(progress_.completions, 0);
}

TEST_F(Download, FollowsFiveRedirectsButNotSix) {
  server_.routes().Get(R"(/hop/(\d+))",
                       [](const httplib::Request& request, httplib::Response& response) {
                         const int left = std::stoi(request.matches[1]);
                         if (left == 0) {
                           response.set_content("package", "application/octet-stream");
                         } else {
                           response.set_redirect("/hop/" + std::to_string(left - 1));
                         }
                       });
  const auto five = fetch("/hop/5");
  ASSERT_TRUE(five) << five.error().message;
  EXPECT_EQ(std::string(five->begin(), five->end()), "package");

  const auto six = fetch("/hop/6");
  ASSERT_FALSE(six);
  EXPECT_TRUE(six.error().is(UpdateErrorKind::HostApi)) << six.error().message;
  EXPECT_TRUE(six.error().message.starts_with("Host API error: ")) << six.error().message;
}

TEST_F(Download, AConnectionDroppedMidBodyIsAHostApiError) {
  server_.routes().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        1'000'000, "application/octet-stream",
        [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset >= 300'000) return false;  // the server gives up and closes the connection
          const std::string part(100'000, 'x');
          sink.write(part.data(), part.size());
          return true;
        });
  });
  const auto body = fetch("/broken");
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().is(UpdateErrorKind::HostApi));
  EXPECT_TRUE(body.error().message.starts_with("Host API error: error reading the response body"))
      << body.error().message;
  EXPECT_GT(progress_.received(), 0u);
  EXPECT_EQ(progress_.completions, 0);
}

TEST(DownloadUnreachable, SendingFailsWithHostApi) {
  UpdateDescription update;
  update.download_url = *Url::parse(testing::unreachable_url("/package"));
  const auto body = download_update(update, make_curl_http_client, {});
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().message.starts_with("Host API error: error sending request for url ("))
      << body.error().message;
}

}  // namespace
}  // namespace tarvuno::updater
