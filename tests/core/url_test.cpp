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
  EXPECT_EQ(Url::parse("https://api.example.com/x")->port(), 443);
  EXPECT_EQ(Url::parse("http://api.example.com/x")->port(), 80);
}

TEST(Url, RejectsRelativeAndMalformedText) {
  for (const char* text : {"index.html", "", "http://", "://x"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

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
  EXPECT_TRUE(app.same_origin(*Url::parse("HTTP://LOCALHOST:9990/")));
  EXPECT_FALSE(app.same_origin(*Url::parse("http://localhost:9991/")));
  EXPECT_FALSE(app.same_origin(*Url::parse("https://localhost:9990/")));
  EXPECT_FALSE(app.same_origin(*Url::parse("http://127.0.0.1:9990/")));
}

TEST(Url, KeepsTemplatePlaceholdersVerbatim) {
  const char* text =
      "https://api.example.com/release?target={{target}}&arch={{arch}}&version={{current_version}}";
  auto url = Url::parse(text);
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(url->href(), text);
}

}  // namespace
}  // namespace tarvuno
