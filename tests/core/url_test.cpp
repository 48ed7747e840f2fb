/*
 * Checks how absolute URLs are parsed, normalised, joined and compared by origin. Each case starts
 * from Url::parse, which yields either a URL or an error with a message. The expectations follow
 * the rules web browsers use, so several inputs that look malformed are accepted and rewritten in
 * the normal form href() returns.
 */
#include "core/url.hpp"

#include <gtest/gtest.h>

namespace tarvuno {
namespace {

TEST(Url, ParsesPartsWithDefaultPorts) {
  auto url = Url::parse("http://localhost:9990/");
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(url->href(), "http://localhost:9990/");
  EXPECT_EQ(url->scheme(), "http");
  EXPECT_EQ(url->host(), "localhost");
  EXPECT_EQ(url->port(), 9990);
  // With no port in the text, port() gives the scheme's default.
  EXPECT_EQ(Url::parse("https://api.example.com/x")->port(), 443);
  EXPECT_EQ(Url::parse("http://api.example.com/x")->port(), 80);
}

TEST(Url, RejectsRelativeAndMalformedText) {
  for (const char* text : {"index.html", "", "http://", "://x"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

// Absolute is what a web URL parser reads as absolute: a scheme at the start, and for the
// schemes with an authority a host; outer blanks and controls and inner tabs and line breaks
// are dropped first.
TEST(Url, AbsoluteAsAWebUrlParserReadsIt) {
  struct Case {
    const char* text;
    const char* href;
    const char* scheme;
    const char* host;
  };
  // Text before the first colon counts as a scheme even if it looks like a host:
  // "localhost:9990/x" has the scheme "localhost" and no host. For http and https, missing or
  // surplus slashes and backslashes are all read as the start of the host.
  const Case cases[] = {
      {"about:blank", "about:blank", "about", ""},
      {"ABOUT:blank", "about:blank", "about", ""},
      {"mailto:a@b.example?subject=x y#top", "mailto:a@b.example?subject=x%20y#top", "mailto", ""},
      {"urn:isbn:0451450523", "urn:isbn:0451450523", "urn", ""},
      {"news:/comp.lang", "news:/comp.lang", "news", ""},
      {" \t javascript:alert(1) \n", "javascript:alert(1)", "javascript", ""},
      {"java\tscr\nipt:void(0)", "javascript:void(0)", "javascript", ""},
      {"localhost:9990/x", "localhost:9990/x", "localhost", ""},
      {"x-app+1.0:\x01\xC3\xA9", "x-app+1.0:%01%C3%A9", "x-app+1.0", ""},
      {"foo://host/path", "foo://host/path", "foo", "host"},
      {"http:pay.example.org/a", "http://pay.example.org/a", "http", "pay.example.org"},
      {"HTTPS:\\\\pay.example.org", "https://pay.example.org/", "https", "pay.example.org"},
      {"https:///pay.example.org/", "https://pay.example.org/", "https", "pay.example.org"},
      {"file:notes.txt", "file:///notes.txt", "file", ""},
  };
  for (const Case& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
  }
  // In the first text a slash comes before the colon, so there is no scheme. The next three do not
  // start with a letter, and the last two lack the host that http and https require.
  for (const char* text : {"pages/a:b.html", "1x:y", ":y", "-x:y", "http:", "https://"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
  EXPECT_FALSE(Url::parse("http://localhost:9990/")->same_origin(*Url::parse("about:blank")));
}

// The base's last path segment and its query are dropped before joining. "../up.html" then climbs
// from /app/ to the root, and an absolute reference replaces the base entirely.
TEST(Url, JoinsByRelativeUrlRules) {
  const Url base = *Url::parse("http://localhost:9990/app/index.html?x=1");
  EXPECT_EQ(base.join("page.html")->href(), "http://localhost:9990/app/page.html");
  EXPECT_EQ(base.join("/root.html")->href(), "http://localhost:9990/root.html");
  EXPECT_EQ(base.join("../up.html")->href(), "http://localhost:9990/up.html");
  EXPECT_EQ(base.join("https://other.example/")->href(), "https://other.example/");
}

TEST(Url, OriginComparesSchemeHostAndPort) {
  const Url app = *Url::parse("http://localhost:9990/");
  EXPECT_TRUE(app.same_origin(*Url::parse("http://localhost:9990/deep/path?q")));
  // Parsing lowercases scheme and host, so the comparison does not depend on how they were
  // written.
  EXPECT_TRUE(app.same_origin(*Url::parse("HTTP://LOCALHOST:9990/")));
  EXPECT_FALSE(app.same_origin(*Url::parse("http://localhost:9991/")));
  EXPECT_FALSE(app.same_origin(*Url::parse("https://localhost:9990/")));
  // Hosts are compared as text, without resolving names: localhost and its usual address are
  // different origins.
  EXPECT_FALSE(app.same_origin(*Url::parse("http://127.0.0.1:9990/")));
}

// Braces stay unescaped in a query under the web URL rules, whereas in a path they would become
// %7B and %7D. The placeholders can therefore still be found in href().
TEST(Url, KeepsTemplatePlaceholdersVerbatim) {
  const char* text =
      "https://api.example.com/release?target={{target}}&arch={{arch}}&version={{current_version}}";
  auto url = Url::parse(text);
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(url->href(), text);
}

}  // namespace
}  // namespace tarvuno
