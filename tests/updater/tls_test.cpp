/*
 * Tests update checks and downloads over real TLS connections to loopback servers: which
 * certificates are accepted, where redirects may lead, and whose answer counts behind a proxy. A
 * CA shared by the suite issues the certificates, and the clients under test trust it. Each test
 * starts servers with certificates of its own and drives them through check and download.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "support/connect_proxy.hpp"
#include "support/loopback_server.hpp"
#include "support/minisign_tool.hpp"
#include "support/test_certificates.hpp"
#include "support/trusting_clients.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using testing::LoopbackServer;
using testing::ServerCertificate;

// Version 1.0.2 is newer than the 1.0.1 that check reports as installed, so a check that reaches
// this document finds an update.
const std::string kRelease =
    R"({"version": "1.0.2", "url": "https://e.com/p.msi", "signature": "c2ln"})";

// Serves a release document, a package and whatever a test adds.
std::unique_ptr<LoopbackServer> serving(std::unique_ptr<LoopbackServer> server) {
  server->routes().Get("/release", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kRelease, "application/json");
  });
  server->routes().Get("/package", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("package", "application/octet-stream");
  });
  return server;
}

std::unique_ptr<LoopbackServer> https_server(const ServerCertificate& certificate) {
  return serving(std::make_unique<LoopbackServer>(certificate.certificate, certificate.key));
}

// A CA made for the suite, which the clients trust; certificates name the host "localhost".
// One CA for all the suite's tests: Wine's chain engine reads the trusted roots once a process.
class UpdateOverTls : public ::testing::Test {
 protected:
  // The order of the members matters: the certificates need the directory, and the clients need
  // the CA file. Destruction runs backwards, so the clients go before the files they were given.
  struct Authority {
    testing::TempDir dir;
    testing::TestCertificates certificates{dir.path()};
    testing::TrustingClients clients{certificates.ca_file()};
  };
  static void SetUpTestSuite() { authority_ = std::make_unique<Authority>(); }
  static void TearDownTestSuite() { authority_.reset(); }

  // An empty proxy means a direct connection.
  HttpClientFactory client(std::string proxy = {}) { return authority_->clients.factory(proxy); }

  Result<UpdateDescription> check(std::vector<std::string> endpoints, std::string proxy = {}) {
    return check_for_update(CheckRequest{.endpoints = std::move(endpoints),
                                         .current_version = *Version::parse("1.0.1"),
                                         .target = "linux",
                                         .arch = "x86_64"},
                            client(std::move(proxy)));
  }

  // Sets nothing but the download address, since these tests are about the connection. TRY returns
  // early with the error when the download fails; otherwise the body comes back as text for easy
  // comparison.
  Result<std::string> download(const std::string& url, std::string proxy = {}) {
    UpdateDescription update;
    update.download_url = *Url::parse(url);
    auto body = TRY(download_update(update, client(std::move(proxy)), {}));
    return std::string(body.bytes().begin(), body.bytes().end());
  }

  static inline std::unique_ptr<Authority> authority_;
  // The suite's setup runs before any fixture object is constructed, so authority_ is already set
  // when this reference is bound.
  testing::TestCertificates& certificates_ = authority_->certificates;
};

TEST_F(UpdateOverTls, OnlyACertificateFromATrustedIssuerForTheHostIsAccepted) {
  struct Case {
    const char* name;
    ServerCertificate certificate;
    bool accepted;
  };
  // Each rejected case differs from the accepted one in a single respect, the issuer or the host
  // name, so a failure points to the check that is missing.
  const Case cases[] = {
      {"issued for the host", certificates_.issue("good", "DNS:localhost"), true},
      {"self-signed", certificates_.self_signed("self", "DNS:localhost"), false},
      {"issued for another host", certificates_.issue("other", "DNS:other.example"), false},
  };
  for (const Case& c : cases) {
    const auto server = https_server(c.certificate);
    const auto body = download(server->url("/package"));
    if (c.accepted) {
      EXPECT_EQ(body.value_or(body.error().message), "package") << c.name;
    } else {
      // A refused certificate has to surface as a request that could not be sent, not as an HTTP
      // status.
      ASSERT_FALSE(body) << c.name;
      EXPECT_TRUE(body.error().is(UpdateErrorKind::HostApi)) << c.name;
      EXPECT_TRUE(body.error().message.starts_with("Host API error: error sending request"))
          << c.name << ": " << body.error().message;
    }
  }
}

TEST_F(UpdateOverTls, ACheckGoesOnPastAnEndpointWhoseCertificateFails) {
  // The untrusted server comes first in the list, so the update can only be found by going on
  // after its failure. Both servers offer the same release.
  const auto untrusted = https_server(certificates_.self_signed("self", "DNS:localhost"));
  const auto trusted = https_server(certificates_.issue("good", "DNS:localhost"));
  const auto update = check({untrusted->url("/release"), trusted->url("/release")});
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_EQ(update->version.to_string(), "1.0.2");
}

TEST_F(UpdateOverTls, OnceOnHttpsARequestStaysOnHttps) {
  const auto secure = https_server(certificates_.issue("good", "DNS:localhost"));
  const auto plain = serving(std::make_unique<LoopbackServer>());
  // Counts requests that reach the plain server after a redirect from HTTPS. It is atomic because
  // the handlers run on the server's threads.
  std::atomic<int> plain_packages = 0;
  plain->routes().Get("/plain-package", [&](const httplib::Request&, httplib::Response& response) {
    ++plain_packages;
    response.set_content("plain package", "application/octet-stream");
  });
  const auto redirect = [](LoopbackServer& from, const std::string& path, std::string to) {
    // The target is captured by value, as the handler is still called after this helper has
    // returned.
    from.routes().Get(path, [to](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(to);
    });
  };
  redirect(*plain, "/up", secure->url("/package"));
  redirect(*secure, "/down", plain->url("/plain-package"));
  // Starts on HTTP, moves up to HTTPS and is then sent back down. The last step must be refused
  // even though the request began without TLS.
  redirect(*plain, "/up-down", secure->url("/down"));
  // Leads to a valid release, so a client that followed it would report an update instead of an
  // error.
  redirect(*secure, "/release-down", plain->url("/release"));
  redirect(*secure, "/ftp", "ftp://127.0.0.1/package");
  redirect(*plain, "/file", "file:///etc/hostname");

  // Moving up from HTTP to HTTPS is allowed, which shows that redirects as such are followed.
  EXPECT_EQ(download(plain->url("/up")).value_or("failed"), "package");
  for (const auto& start :
       {secure->url("/down"), plain->url("/up-down"), secure->url("/ftp"), plain->url("/file")}) {
    const auto body = download(start);
    ASSERT_FALSE(body) << start;
    EXPECT_TRUE(body.error().is(UpdateErrorKind::HostApi)) << body.error().message;
  }
  // A failed download alone would not prove that nothing was sent in the clear; the counter does.
  EXPECT_EQ(plain_packages, 0);

  // For a check a refused redirect is a request that failed: the next endpoint is asked.
  const auto update = check({secure->url("/release-down")});
  ASSERT_FALSE(update);
  EXPECT_TRUE(update.error().is(UpdateErrorKind::ReleaseNotFound)) << update.error().message;
}

// An HTTPS request through a proxy sees two answers: the proxy's to CONNECT and then the server's
// inside the tunnel. The statuses here differ from the success that opens a tunnel, so mixing the
// two up would change the results.
TEST_F(UpdateOverTls, BehindAProxyTheServersAnswerIsJudgedNotTheTunnels) {
  testing::ConnectProxy proxy;
  const auto good = https_server(certificates_.issue("good", "DNS:localhost"));
  const auto untrusted = https_server(certificates_.self_signed("self", "DNS:localhost"));
  for (int status : {204, 404, 500}) {
    good->routes().Get("/status/" + std::to_string(status),
                       [status](const httplib::Request&, httplib::Response& response) {
                         response.status = status;
                         // A 204 response carries no body.
                         if (status != 204) response.set_content("{}", "application/json");
                       });
  }

  // The 204 must settle the check as up to date. If the client went on to the second endpoint, it
  // would find version 1.0.2 instead.
  const auto up_to_date = check({good->url("/status/204"), good->url("/release")}, proxy.url());
  ASSERT_FALSE(up_to_date);
  EXPECT_TRUE(up_to_date.error().is(UpdateErrorKind::UpToDate)) << up_to_date.error().message;

  // The first three endpoints fail in different ways, with 404, 500 and an untrusted certificate,
  // and only the fourth offers the release. The third also shows that certificates are still
  // verified through the tunnel.
  const auto update = check({good->url("/status/404"), good->url("/status/500"),
                             untrusted->url("/release"), good->url("/release")},
                            proxy.url());
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_EQ(update->version.to_string(), "1.0.2");

  const auto missing = download(good->url("/status/404"), proxy.url());
  ASSERT_FALSE(missing);
  // The status in the message has to be the server's 404, not the one with which the proxy opened
  // the tunnel.
  EXPECT_EQ(missing.error().message,
            "Network error: Download request failed with status: 404 Not Found");
  EXPECT_EQ(download(good->url("/package"), proxy.url()).value_or("failed"), "package");
  EXPECT_GT(proxy.tunnels(), 0);  // every request went through it; a tunnel may carry several
}

}  // namespace
}  // namespace tarvuno::updater
