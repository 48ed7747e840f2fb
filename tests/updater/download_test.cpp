/*
 * Downloads update packages from local servers and checks the returned bytes, the progress reports
 * and the error texts. The fixture owns one server and one progress record; its fetch helpers
 * build a minimal update description and pass it to the downloader with the platform's client. A
 * failed download may already have reported chunks, but it must not report completion. Later tests
 * send bodies that never end, break off or contradict their announced length, and one measures how
 * much memory a large package takes.
 */
#include "updater/download.hpp"

#include <gtest/gtest.h>

#include "support/loopback_server.hpp"
#include "support/peak_memory.hpp"
#include "support/socket_server.hpp"
#include "updater/http_client.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using testing::LoopbackServer;

// The second term keeps the pattern from repeating every 256 bytes: index 0 gives 0, but index 256
// gives 1792 + 1, which is 1 as a byte. Chunks that were lost or swapped would therefore show up
// in the comparison.
std::string package_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Records what the downloader reports, with one entry in totals for each entry in chunks.
struct Progress {
  std::vector<std::size_t> chunks;
  std::vector<std::optional<std::uint64_t>> totals;
  int completions = 0;

  // The callbacks hold a pointer to this object, so it must stay alive and in place until the
  // download has returned.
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

// Writes `block` again and again for as long as the client reads.
bool endless(const std::string& block, httplib::DataSink& sink) {
  // Passing on the result of write ends the provider once the client has closed the connection.
  return sink.write(block.data(), block.size());
}

// The progress record belongs to the fixture and adds up over all fetches of one test, so a test
// that checks each fetch separately has to reset it in between.
class Download : public ::testing::Test {
 protected:
  Result<LargeBuffer> fetch(const std::string& path, std::vector<HttpHeader> extra_headers = {},
                            std::uint64_t max_bytes = kMaxPackageBytes) {
    return fetch_url(server_.url(path), std::move(extra_headers), max_bytes);
  }
  Result<LargeBuffer> fetch_url(const std::string& url, std::vector<HttpHeader> extra_headers = {},
                                std::uint64_t max_bytes = kMaxPackageBytes) {
    // Only the address and the extra headers are set; the other fields keep their defaults. The
    // URL must be valid, as the parse result is dereferenced unchecked.
    UpdateDescription update;
    update.download_url = *Url::parse(url);
    update.extra_headers = std::move(extra_headers);
    return download_update(update, platform_client_factory(), progress_.callbacks(), max_bytes);
  }

  LoopbackServer server_;
  Progress progress_;
};

TEST_F(Download, ReportsEveryChunkWithTheAnnouncedSize) {
  // The odd 17 bytes keep the size from being a multiple of a round buffer size, so a short last
  // chunk is covered too.
  const std::string package = package_bytes(3 * 1024 * 1024 + 17);
  httplib::Headers seen;
  server_.routes().Get("/package",
                       [&](const httplib::Request& request, httplib::Response& response) {
                         seen = request.headers;
                         response.set_content(package, "application/octet-stream");
                       });
  // The Accept header given here must lose against the downloader's own, and it must not be sent
  // twice. The other extra header has to arrive unchanged.
  const auto body = fetch("/package", {{"Accept", "text/plain"}, {"x-channel", "stable"}});
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(std::string(body->bytes().begin(), body->bytes().end()), package);
  // More than one chunk shows that the body is reported as it arrives and not in a single call at
  // the end.
  EXPECT_GT(progress_.chunks.size(), 1u);
  EXPECT_EQ(progress_.received(), package.size());
  // The total is the size of the whole package in each report, not what is left of it.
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
      // The offset grows by what has been written so far. 200,000 bytes take twenty writes of
      // 10,000, and the next call finds the offset at the end and finishes the body.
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
  // Without this check the loop below would pass even if nothing had been reported.
  ASSERT_FALSE(progress_.totals.empty());
  for (const auto& total : progress_.totals) EXPECT_EQ(total, std::nullopt);
  EXPECT_EQ(progress_.received(), package.size());
}

TEST_F(Download, AFailureStatusIsANetworkErrorWithItsReason) {
  server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such package", "text/plain");
  });
  // 599 has no registered reason phrase, so the message must fall back to a fixed text in its
  // place.
  server_.routes().Get(
      "/odd", [](const httplib::Request&, httplib::Response& response) { response.status = 599; });
  const auto missing = fetch("/missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(UpdateErrorKind::Network));
  EXPECT_EQ(missing.error().message,
            "Network error: Download request failed with status: 404 Not Found");
  EXPECT_EQ(fetch("/odd").error().message,
            "Network error: Download request failed with status: 599 <unknown status code>");
  // The 404 answer has a body, but the text of a failure page must not be counted as package data.
  EXPECT_TRUE(progress_.chunks.empty());
  EXPECT_EQ(progress_.completions, 0);
}

// The number in the path is the count of redirects still to come: /hop/5 leads through 4, 3, 2 and
// 1 to 0, which is five redirects and six requests.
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
  EXPECT_EQ(std::string(five->bytes().begin(), five->bytes().end()), "package");

  // Starting one step higher makes the sixth redirect the one that is refused. Only the kind and
  // the prefix of the message are checked.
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
          // The response announces 1,000,000 bytes, but the provider stops after three parts of
          // 100,000. The client therefore sees the connection end in the middle of the body.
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
  // Data that arrived before the break has already been reported, and this is why completion needs
  // a callback of its own.
  EXPECT_GT(progress_.received(), 0u);
  EXPECT_EQ(progress_.completions, 0);
}

TEST_F(Download, ABodyPastItsLimitEndsTheDownload) {
  // The server may still be sending when a download has given up, until the fixture stops it
  // after this body's locals are gone: what it sends is its own copy.
  const std::string block(64 * 1024, 'x');
  server_.routes().Get("/endless", [block](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "application/octet-stream",
        [block](std::size_t, httplib::DataSink& sink) { return endless(block, sink); });
  });
  server_.routes().Get("/huge", [block](const httplib::Request&, httplib::Response& response) {
    // Announces one byte more than allowed. The download must be refused from the header alone, so
    // its row below permits no reported bytes.
    response.set_content_provider(kMaxPackageBytes + 1, "application/octet-stream",
                                  [block](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    return endless(block, sink);
                                  });
  });
  // Chunked, and yet a content-length: the body must not outgrow the length announced.
  testing::SocketServer lying([&](testing::Socket socket) {
    // Reads the request head first, so the answer isn't sent before the client has asked.
    testing::read_head(socket);
    if (!testing::send_all(socket,
                           "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n"))
      return;
    // The chunk size is in hexadecimal: 10000 is 65,536, the exact length of block. If the block
    // size changes, this number has to change with it.
    const std::string chunk = "10000\r\n" + block + "\r\n";
    // Sends the same chunk until the client closes the connection and sending fails.
    while (testing::send_all(socket, chunk)) {
    }
  });

  struct Case {
    const char* name;
    std::string url;
    std::uint64_t max_bytes;
    std::string message;
    // The most bytes the progress callback may have seen in total. Data past the limit must not be
    // reported, even though it has already come in from the network.
    std::uint64_t most_reported;
  };
  const Case cases[] = {
      {"endless", server_.url("/endless"), 1 << 20,
       "Host API error: the update package is larger than the limit of 1048576 bytes", 1 << 20},
      {"announced past the limit", server_.url("/huge"), kMaxPackageBytes,
       "Host API error: the update package of 1073741825 bytes is larger than the limit of "
       "1073741824 bytes",
       0},
      {"longer than announced", lying.url("/package"), kMaxPackageBytes,
       "Host API error: the update package is longer than its content-length of 1000 bytes", 1000},
  };
  for (const Case& c : cases) {
    // Clears the reports of the previous row, which would otherwise count against this row's
    // maximum.
    progress_ = {};
    const auto body = fetch_url(c.url, {}, c.max_bytes);
    ASSERT_FALSE(body) << c.name;
    EXPECT_TRUE(body.error().is(UpdateErrorKind::HostApi)) << c.name;
    EXPECT_EQ(body.error().message, c.message) << c.name;
    // Compares with at most, because the total reported before the failure depends on how the data
    // was split on its way.
    EXPECT_LE(progress_.received(), c.most_reported) << c.name;
    EXPECT_EQ(progress_.completions, 0) << c.name;
  }
}

// The peak is measured, not timed: it does not depend on the machine's speed.
TEST_F(Download, AChunkedPackageTakesAboutItsOwnSizeInMemory) {
  testing::PeakMemory peak;
  // Skips the test where the peak can't be read, since a missing measurement says nothing about
  // the download.
  if (!peak.available()) GTEST_SKIP() << "the peak resident size cannot be measured here";
  // Has to stay a multiple of the 1 MiB block: the server sends whole blocks only, so any other
  // value would make the body longer than kPackage.
  constexpr std::size_t kPackage = 40 << 20;
  // One block is sent forty times over. The server runs in the same process, so keeping the full
  // package on its side would add to the peak being measured.
  const std::string block = package_bytes(1 << 20);
  server_.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [&](std::size_t offset, httplib::DataSink& sink) {
                                            if (offset >= kPackage) {
                                              sink.done();
                                              return true;
                                            }
                                            return sink.write(block.data(), block.size());
                                          });
  });
  // Resets the peak right before the download, so the setup above isn't counted.
  peak.reset();
  const auto body = fetch("/chunked");
  // Read before the checks, so that nothing they allocate can raise the result.
  const std::size_t grown = peak.growth();
  ASSERT_TRUE(body) << body.error().message;
  ASSERT_EQ(body->size(), kPackage);
  // A view over the received bytes compares them without a second copy of the package.
  const std::string_view received(reinterpret_cast<const char*>(body->bytes().data()),
                                  body->size());
  for (std::size_t at = 0; at < kPackage; at += block.size()) {
    // Compares inside ASSERT_TRUE so that a mismatch prints the position and not two blocks of a
    // megabyte each.
    ASSERT_TRUE(received.substr(at, block.size()) == block) << "differs at " << at;
  }
  // Five quarters of 40 MiB is 50 MiB, which leaves 10 MiB for buffers and overhead. Holding the
  // package twice, even briefly, would need 80 MiB and fail.
  EXPECT_LT(grown, kPackage * 5 / 4)
      << "peak " << grown / (1 << 20) << " MiB for a " << kPackage / (1 << 20) << " MiB package";
}

// Needs no server, so it doesn't use the fixture. The callbacks can stay empty because no data
// ever arrives, and the message is checked only up to the address, which isn't fixed here.
TEST(DownloadUnreachable, SendingFailsWithHostApi) {
  UpdateDescription update;
  update.download_url = *Url::parse(testing::unreachable_url("/package"));
  const auto body = download_update(update, platform_client_factory(), {});
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().message.starts_with("Host API error: error sending request for url ("))
      << body.error().message;
}

}  // namespace
}  // namespace tarvuno::updater
