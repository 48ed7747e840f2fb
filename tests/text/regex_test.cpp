#include "text/regex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarvuno::text {
namespace {

using namespace std::string_view_literals;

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

// What the open pattern's classes mean on UTF-8 text: \w takes letters and digits of every
// script (also beyond the BMP), `.` takes one whole code point and every line end but LF.
TEST(Regex, UnicodeClassesWorkOnWholeCodePoints) {
  const Regex regex = Regex::compile(kOpenPattern).value();
  const std::pair<std::string_view, bool> cases[] = {
      {"https://\u4E2D\u6587", true},           // 中文
      {"https://\u03B1\u03B2", true},           // αβ
      {"https://\u0663\u0664", true},           // Arabic-Indic digits
      {"https://\U0001D400\U0001D401", true},   // mathematical bold letters, beyond the BMP
      {"https://a_", true},                     // the underscore is a word character
      {"https://\u20AC\u20AC", false},          // a currency sign is not
      {"https://\U0001F600\U0001F600", false},  // nor an emoji
      {"https://-ab", false},
      {"https://a\r\n", true},
      {"https://a\u2029", true},
      {"https://a\0"sv, true},  // NUL is an ordinary character
  };
  for (const auto& [text, matches] : cases) EXPECT_EQ(regex.search(text), matches) << text;

  const Regex one_dot = Regex::compile("^a.b$").value();
  EXPECT_TRUE(one_dot.search("a\U0001F600b"));
  EXPECT_TRUE(one_dot.search("a\u00E9b"));
  EXPECT_FALSE(one_dot.search("a\nb"));
}

// `$` is the end of the text only, never the place before a final line feed: a pattern that
// checks a whole argument checks every byte of it. A pattern that asks for lines gets them.
TEST(Regex, DollarIsTheEndOfTheText) {
  const struct {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  } cases[] = {
      {R"(^\w+$)", "june", true},
      {R"(^\w+$)", "june\n", false},
      {R"(^\w+$)", "june\r\n", false},
      {R"(^[^-].*\.csv$)", "report.csv", true},
      {R"(^[^-].*\.csv$)", "report.csv\n", false},
      {R"(^\w+$)", "", false},
      {R"((?m)^\w+$)", "june\nmay", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex::compile(c.pattern).value().search(c.text), c.matches)
        << c.pattern << " on " << ::testing::PrintToString(std::string(c.text));
  }
}

// Text that is not UTF-8 matches nothing, even where its valid part would.
TEST(Regex, InvalidUtf8TextNeverMatches) {
  const Regex regex = Regex::compile(kOpenPattern).value();
  const Regex anything = Regex::compile("").value();
  for (const std::string_view text :
       {"https://ab\xFF"sv, "\xFFhttps://ab"sv, "https://ab\xC3"sv,
        "https://\xC0\xAF"
        "ab"sv,
        "https://ab\xED\xA0\x80"sv, "https://ab\xF4\x90\x80\x80"sv, "\x80"sv}) {
    EXPECT_FALSE(regex.search(text)) << text;
    EXPECT_FALSE(anything.search(text)) << text;
  }
  EXPECT_TRUE(anything.search(""));
}

TEST(Regex, LongTextsMatchInFull) {
  const Regex regex = Regex::compile(kOpenPattern).value();
  EXPECT_TRUE(regex.search("https://" + std::string(1 << 20, 'a')));
  EXPECT_FALSE(regex.search("https://" + std::string(1 << 20, '-')));
  EXPECT_FALSE(regex.search(std::string(1 << 20, 'h')));
}

TEST(Regex, SearchFindsMatchesAnywhere) {
  const Regex regex = Regex::compile(R"(\d{3})").value();
  EXPECT_TRUE(regex.search("abc 123 def"));
  EXPECT_FALSE(regex.search("12 34"));
  EXPECT_FALSE(regex.search(""));
}

TEST(Regex, InvalidPatternNamesThePattern) {
  for (const std::string_view pattern : {"(unclosed", "[z-a]", "a{2,1}", "*", "\xFF+"}) {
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
