#include "text/regex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarvuno::text {
namespace {

constexpr std::string_view kOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(Regex, OpenPatternTable) {
  const Regex regex = Regex::compile(kOpenPattern).value();
  const std::pair<std::string_view, bool> cases[] = {
      {"https://a", false},  // the word char is consumed by \w+, nothing is left for .+
      {"https://ab", true},
      {"http://ab", true},
      {"https://example.com/path", true},
      {"mailto:ab", true},
      {"mailto:a", false},
      {"tel:12", true},
      {"HTTPS://ab", false},
      {"Mailto:ab", false},
      {"file:///x", false},
      {"ftp://ab", false},
      {"https://", false},
      {"https:///ab", false},
      {"https://a\n", false},  // `.` does not match a line feed
      {"https://a\r", true},   // but does match a carriage return
      {"https://a\u2028", true},
      {"https://a\u0085", true},
      {"https://a\xC3\xA9", true},  // é is a word character
      {"https://\xC3\xA9\xC3\xA9", true},
      {"https://\xD0\xB4\xD0\xB0", true},
      {" https://ab", false},
      {"x\nhttps://ab", false},  // ^ anchors at the start of the text only
  };
  for (const auto& [text, matches] : cases) EXPECT_EQ(regex.search(text), matches) << text;
  EXPECT_EQ(regex.source(), kOpenPattern);
}

TEST(Regex, SearchFindsMatchesAnywhere) {
  const Regex regex = Regex::compile(R"(\d{3})").value();
  EXPECT_TRUE(regex.search("abc 123 def"));
  EXPECT_FALSE(regex.search("12 34"));
  EXPECT_FALSE(regex.search(""));
}

TEST(Regex, InvalidPatternNamesThePattern) {
  for (const std::string_view pattern : {"(unclosed", "[z-a]", "a{2,1}", "*"}) {
    const Result<Regex> regex = Regex::compile(pattern);
    ASSERT_FALSE(regex.has_value()) << pattern;
    EXPECT_NE(regex.error().message.find(std::string(pattern)), std::string::npos)
        << regex.error().message;
  }
}

TEST(Regex, SharedBetweenThreads) {
  const Regex regex = Regex::compile(kOpenPattern).value();
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const bool even = (i + t) % 2 == 0;
        if (regex.search(even ? "https://ab" : "https://a") != even) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const int count : wrong) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace tarvuno::text
